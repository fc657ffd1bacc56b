# The product file of a CPack run that names none, from the package's fields:
#   [Product] Name, Version, Publisher, URL   CPACK_PACKAGE_NAME, _VERSION, _VENDOR,
#                                             _HOMEPAGE_URL
#             License                         CPACK_RESOURCE_FILE_LICENSE (not
#                                             CPack's placeholder text)
#   [Install] Scope                           CPACK_KQINSTALL_SCOPE (user or machine;
#                                             default user)
#             Folder                          CPACK_PACKAGE_INSTALL_DIRECTORY below
#                                             the per-user Programs folder, or
#                                             Program Files for machine
#   [Shortcuts]                               CPACK_PACKAGE_EXECUTABLES: pairs of
#                                             program (without .exe) and label, in
#                                             CPACK_KQINSTALL_EXECUTABLES_DIRECTORY
#                                             (default bin)
# kqpack sfx checks the file as it checks an author's.

# Writes <folder>/Setup.ini (and License.txt beside it) and sets `out` to it.
function(kq_write_product_file folder out)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  set(text "[Product]\nName=${CPACK_PACKAGE_NAME}\nVersion=${CPACK_PACKAGE_VERSION}\n")
  string(APPEND text "Publisher=${CPACK_PACKAGE_VENDOR}\n")
  if(CPACK_PACKAGE_HOMEPAGE_URL)
    string(APPEND text "URL=${CPACK_PACKAGE_HOMEPAGE_URL}\n")
  endif()
  set(license "${CPACK_RESOURCE_FILE_LICENSE}")
  if(license AND NOT license MATCHES "CPack\\.GenericLicense\\.txt$")
    configure_file(${license} ${folder}/License.txt COPYONLY)
    string(APPEND text "License=License.txt\n")
  endif()

  set(scope user)
  set(base {userprograms})
  if(CPACK_KQINSTALL_SCOPE STREQUAL "machine")
    set(scope machine)
    set(base {programfiles})
  endif()
  string(REPLACE "/" "\\" install_folder "${CPACK_PACKAGE_INSTALL_DIRECTORY}")
  string(APPEND text "[Install]\nScope=${scope}\nFolder=${base}\\${install_folder}\n")

  if(CPACK_PACKAGE_EXECUTABLES)
    set(programs bin)
    if(DEFINED CPACK_KQINSTALL_EXECUTABLES_DIRECTORY)
      set(programs "${CPACK_KQINSTALL_EXECUTABLES_DIRECTORY}")
    endif()
    string(REPLACE "/" "\\" programs "${programs}")
    string(APPEND text "[Shortcuts]\n")
    set(pairs ${CPACK_PACKAGE_EXECUTABLES})
    while(pairs)
      list(POP_FRONT pairs program label)
      if(NOT label)
        message(FATAL_ERROR "CPACK_PACKAGE_EXECUTABLES: ${program} has no label")
      endif()
      if(programs STREQUAL "" OR programs STREQUAL ".")
        string(APPEND text "${label}=${program}.exe\n")
      else()
        string(APPEND text "${label}=${programs}\\${program}.exe\n")
      endif()
    endwhile()
  endif()
  file(WRITE ${folder}/Setup.ini "${text}")
  set(${out} ${folder}/Setup.ini PARENT_SCOPE)
endfunction()
