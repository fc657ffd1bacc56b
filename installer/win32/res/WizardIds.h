// Resource and control numbers of the wizard's windows (KQInstall.rc and the
// code that fills the pages share them).
#pragma once

#define IDD_FRAME 100
#define IDD_WELCOME 101
#define IDD_LICENSE 102
#define IDD_FOLDER 103
#define IDD_PROGRESS 104
#define IDD_FINISHED 105
#define IDD_UNINSTALL 106
// The dialog over the wizard that names programs holding the files.
#define IDD_IN_USE 107
#define IDD_LANGUAGE 108

// The frame.
#define IDC_PAGE_AREA 1000
#define IDC_BACK 1001
#define IDC_NEXT 1002
// Cancel is IDCANCEL, so that Esc and the close box press it.

// On every page: its heading, in bold.
#define IDC_HEADING 1010

#define IDC_PRODUCT_ICON 1020
#define IDC_WELCOME_TEXT 1021
#define IDC_PRODUCT_NAME 1022
#define IDC_PRODUCT_VERSION 1023
#define IDC_PRODUCT_PUBLISHER 1024
#define IDC_PRODUCT_URL_LABEL 1025
#define IDC_PRODUCT_URL 1026
#define IDC_PRODUCT_LABEL 1027
#define IDC_VERSION_LABEL 1028
#define IDC_PUBLISHER_LABEL 1029
#define IDC_WELCOME_HINT 1019

#define IDC_LICENSE_INTRO 1030
#define IDC_LICENSE_TEXT 1031
#define IDC_ACCEPT 1032
#define IDC_DECLINE 1033
#define IDC_LICENSE_LABEL 1034

#define IDC_FOLDER_INTRO 1040
#define IDC_FOLDER_EDIT 1041
#define IDC_BROWSE 1042
#define IDC_SPACE_NEEDED 1043
#define IDC_SPACE_FREE 1044
#define IDC_FOLDER_PROBLEM 1045
// The product's tasks, in the order of its [Tasks] lines.
#define IDC_TASK_FIRST 1046
#define IDC_TASK_SECOND 1047
#define IDC_FOLDER_LABEL 1048

#define IDC_STATUS 1050
#define IDC_CURRENT_FILE 1051
#define IDC_PROGRESS_BAR 1052
#define IDC_SHOW_DETAILS 1053
#define IDC_DETAILS 1054

#define IDC_FINISHED_TEXT 1060
#define IDC_RUN 1061
#define IDC_FINISHED_HINT 1062
#define IDC_README 1063

#define IDC_UNINSTALL_TEXT 1070
#define IDC_UNINSTALL_HINT 1071

// The language chooser.
#define IDC_LANGUAGE_TEXT 1090
#define IDC_LANGUAGE_LIST 1091

#define IDC_IN_USE_TEXT 1080
#define IDC_IN_USE_LIST 1081
#define IDC_IN_USE_HINT 1082
#define IDC_CLOSE_PROGRAMS 1083
// Retry is IDRETRY, Cancel IDCANCEL.
