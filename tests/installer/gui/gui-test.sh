#!/usr/bin/env bash
# The installer's windows driven by keyboard under Xvfb and Wine, as a person
# would, one case per run:
#   gui-test.sh session-create|session-stop   the fixture: Xvfb and a fresh prefix
#   gui-test.sh install     a second start brings the open wizard to the front
#                           and ends; Welcome to Completed, with the author's
#                           images and the tasks (chosen by access key, kept over
#                           Back), installs the product with them
#   gui-test.sh license     the license opens at its top; Next is refused until it
#                           is accepted; Tab goes around, Enter presses Next
#   gui-test.sh cancel      Cancel while installing leaves nothing behind
#   gui-test.sh uninstall   the uninstaller driven to the end removes the product
#   gui-test.sh failed      a missing drive leaves Install disabled; a failed install
#                           returns to the Install Folder page and a second try installs
#   gui-test.sh names       an 80-character name with "&" fits every page at 96,
#                           144 and 192 DPI, beside the author's images
#   gui-test.sh languages   /LANG=de: the German wizard from Welcome to Completed,
#                           and its uninstaller in German; /LANG=ar: the wizard
#                           mirrored (Next at the left, the heading at the right)
# CTest gives GUI_LOADER, GUI_ARCH, GUI_PROGRAMS, GUI_KQPACK, GUI_SESSION and
# GUI_WORK in the environment (see CMakeLists.txt). Exit code 77: skipped.
set -euo pipefail
source "$(dirname "$0")/gui-harness.sh"
case_name=$1

case $case_name in
  session-create)
    gui_session create "$GUI_SESSION"
    exit 0
    ;;
  session-stop)
    gui_session stop "$GUI_SESSION"
    exit 0
    ;;
esac

GUI_WORK=$GUI_WORK/$case_name
rm -rf "$GUI_WORK"
gui_attach "$GUI_SESSION"

# Each case installs a product of its own name, so that a case's leftovers
# cannot make another pass or fail.
product="GUI ${case_name^} Test"
setup=$GUI_WORK/sample
title() { gui_setup_title "$product" "$@"; }

# Welcome -> License (accepted) -> Install Folder; prints the folder page's window.
walk_to_folder() {
  local id
  id=$(gui_wait_window Welcome "$(title Welcome)" 90)
  gui_keys Welcome "$id" Return
  id=$(gui_wait_window License "$(title "License Agreement")" 30)
  gui_keys License "$id" alt+a Return
  gui_wait_window "Install Folder" "$(title "Install Folder")" 30
}

case $case_name in
  install)
    gui_make_setup "$setup" "$product" yes 0 0 yes
    gui_run "$setup/setup.exe"
    gui_wait_window Welcome "$(title Welcome)" 90 >/dev/null
    # The author's side image at the left, the texts beside it.
    gui_wait_text Welcome "$(title Welcome)" '^  Static "" @0,0 [0-9]+x[0-9]+$' 10 >/dev/null
    gui_check_layout Welcome "$(title Welcome)"
    # A second start while the wizard is open ends at once (exit code 2), and
    # the one wizard left is in front.
    (export KQINSTALL_OPTIONS="/LOG=$(gui_windows_path "$GUI_WORK")\\second.log"
     gui_run "$setup/setup.exe")
    deadline=$((SECONDS + 60))
    until grep -q 'exit code 2' "$GUI_WORK/second.log" 2>/dev/null; do
      [ $SECONDS -lt $deadline ] ||
        gui_fail "the second start did not end within 60 s: $(cat "$GUI_WORK/second.log" 2>&1)"
      sleep 0.3
    done
    [ "$(gui_find_window "$(title Welcome)" | wc -l)" = 1 ] ||
      gui_fail "two wizards show after the second start"
    gui_wait_text Welcome "$(title Welcome)" '^window .* foreground "' 10 >/dev/null
    id=$(walk_to_folder)
    text=$(gui_wait_text "Install Folder" "$(title "Install Folder")" 'Edit.*Programs' 10)
    # The header image at the top right.
    grep -qE '^  Static "" @[0-9]+,0 [0-9]+x[0-9]+$' <<<"$text" ||
      gui_fail "the Install Folder page shows no header image: $text"
    gui_check_layout "Install Folder" "$(title "Install Folder")"
    grep -qF "Programs\\\\$product" <<<"$text" ||
      gui_fail "the Install Folder page does not propose the product's folder: $text"
    # The tasks below the folder with the author's labels and defaults; the
    # keyboard reaches them by their access keys, and the choice stays when
    # the person goes back and forth.
    grep -qE 'Button checked[^"]*"Create a &desktop shortcut"' <<<"$text" ||
      gui_fail "the desktop task is not offered checked: $text"
    grep -qE 'Button( focus)? "Add the program to &PATH"' <<<"$text" ||
      gui_fail "the PATH task is not offered unchecked: $text"
    path_checked='Button checked[^"]*"Add the program to &PATH"'
    gui_keys "Install Folder" "$id" alt+p
    gui_wait_text "Install Folder" "$(title "Install Folder")" "$path_checked" 10 >/dev/null
    gui_keys "Install Folder" "$id" alt+b
    id=$(gui_wait_window License "$(title "License Agreement")" 30)
    gui_keys License "$id" Return
    id=$(gui_wait_window "Install Folder" "$(title "Install Folder")" 30)
    gui_wait_text "Install Folder" "$(title "Install Folder")" "$path_checked" 10 >/dev/null
    gui_keys "Install Folder" "$id" Return
    id=$(gui_wait_window Completed "$(title Completed)" 120)
    gui_check_layout Completed "$(title Completed)"
    gui_photo Completed "$id" "$GUI_WORK/completed.png"
    # The Run box is offered, and left unticked: the sample program is no program.
    gui_wait_text Completed "$(title Completed)" "Button \"&Run $product\"" 10 >/dev/null
    gui_wait_text Completed "$(title Completed)" "Button \"&Show the readme of $product\"" 10 >/dev/null
    gui_keys Completed "$id" Return
    gui_wait_idle 60 "the setup after Close"
    gui_check_product_installed "$setup" "$product"
    [ -f "$(gui_desktop_shortcut "$product")" ] || gui_fail "the desktop shortcut is missing"
    timeout 60 "$GUI_LOADER" reg query 'HKCU\Environment' /v Path 2>/dev/null |
      grep -qiF "$product\\bin" || gui_fail "the program's folder is not on PATH"
    ;;

  license)
    gui_make_setup "$setup" "$product" yes 0
    gui_run "$setup/setup.exe"
    id=$(gui_wait_window Welcome "$(title Welcome)" 90)
    gui_keys Welcome "$id" Return
    license=$(title "License Agreement")
    rich='(RICHEDIT50W|RichEdit50W)'  # the Rich Edit control's class, as Windows and Wine name it
    id=$(gui_wait_window License "$license" 30)
    # The text has the focus, opened at its first line with nothing selected.
    gui_wait_text License "$license" "$rich sel=0,0 line=0 focus" 10 >/dev/null
    # Next, as nothing is chosen yet, and after "I do not accept": the page stays.
    for keys in "Return" "alt+n" "alt+d Return" "alt+d alt+n"; do
      # shellcheck disable=SC2086
      gui_keys License "$id" $keys
      sleep 1
      gui_wait_text License "$license" 'Button( checked)?( disabled)?( focus)? "I &accept' 10 >/dev/null
      if [ -n "$(gui_find_window "$(title "Install Folder")")" ]; then
        gui_fail "the License page let \"$keys\" through without the license accepted"
      fi
    done
    gui_keys License "$id" alt+a
    gui_wait_text License "$license" 'Button checked.*"I &accept' 10 >/dev/null
    # Tab goes around every control and Shift+Tab back, the text among them.
    for step in "Tab:Button focus \"< &Back\"" "Tab:Button focus \"&Next >\"" \
      "Tab:Button focus \"&Cancel\"" "Tab:$rich.* focus" \
      "Tab:Button checked focus \"I &accept" "shift+Tab:$rich.* focus" \
      "shift+Tab:Button focus \"&Cancel\"" "Tab:$rich.* focus"; do
      gui_keys License "$id" "${step%%:*}"
      gui_wait_text "License after ${step%%:*}" "$license" "${step#*:}" 10 >/dev/null
    done
    # Enter in the text presses Next, now that the license is accepted.
    gui_keys License "$id" Return
    id=$(gui_wait_window "Install Folder" "$(title "Install Folder")" 30)
    # Back: the text is where the reader left it, nothing selected.
    gui_keys "Install Folder" "$id" alt+b
    id=$(gui_wait_window License "$license" 30)
    gui_wait_text License "$license" "$rich sel=0,0 line=0 focus" 10 >/dev/null
    gui_keys License "$id" alt+n
    id=$(gui_wait_window "Install Folder" "$(title "Install Folder")" 30)
    # Leave: Esc asks, Y leaves, nothing is installed.
    gui_keys "Install Folder" "$id" Escape
    question=$(gui_wait_window "the question whether to leave" "$(title)" 30)
    gui_keys "the question whether to leave" "$question" y
    gui_wait_idle 60 "the setup after leaving"
    gui_check_nothing_left "$product"
    ;;

  cancel)
    # 64 MiB of noise, stored, and 4000 small files: the Installing page
    # stays up for seconds.
    gui_make_setup "$setup" "$product" yes 64 4000
    gui_run "$setup/setup.exe"
    id=$(walk_to_folder)
    gui_keys "Install Folder" "$id" Return
    installing=$(title Installing)
    deadline=$((SECONDS + 60))
    until id=$(gui_find_window "$installing" | sed -n 1p) && [ -n "$id" ]; do
      if [ -n "$(gui_find_window "$(title Completed)")" ]; then
        echo "SKIPPED: the install finished before its Installing page could be caught;" \
          "this machine needs a larger payload to test Cancel" >&2
        exit 77
      fi
      [ $SECONDS -lt $deadline ] ||
        gui_fail "the Installing page did not show within 60 s (no window titled \"$installing\")"
      sleep 0.2
    done
    echo "the Installing page is up after $SECONDS s; Cancel" >&2
    gui_keys Installing "$id" Escape
    question=$(gui_wait_window "the question whether to stop" "$(title)" 30)
    gui_keys "the question whether to stop" "$question" y
    # The wizard undoes the work and goes; a message box on the way is answered.
    deadline=$((SECONDS + 180))
    until timeout 2 wineserver -w 2>/dev/null; do
      if [ -n "$(gui_find_window "$(title Completed)")" ]; then
        if [ -d "$(gui_install_folder "$product")" ]; then
          echo "SKIPPED: the install finished while the question was open;" \
            "this machine needs a larger payload to test Cancel" >&2
          exit 77
        fi
        gui_fail "after Cancel the wizard shows Completed"
      fi
      box=$(gui_find_window "$(title)" | sed -n 1p)
      [ -n "$box" ] && gui_keys "the message after Cancel" "$box" Return
      [ $SECONDS -lt $deadline ] || gui_fail "the setup did not end within 180 s of Cancel"
    done
    gui_check_nothing_left "$product"
    ;;

  uninstall)
    gui_make_setup "$setup" "$product" no 0
    gui_install_silently "$setup"
    gui_check_product_installed "$setup" "$product"
    folder=$(gui_install_folder "$product")
    gui_run "$(gui_windows_path "$folder")\\Uninstall.exe"
    id=$(gui_wait_window "Uninstall Confirm" "$(gui_uninstall_title "$product" Confirm)" 90)
    gui_keys "Uninstall Confirm" "$id" Return
    id=$(gui_wait_window "Uninstall Completed" "$(gui_uninstall_title "$product" Completed)" 120)
    gui_keys "Uninstall Completed" "$id" Return
    gui_wait_idle 60 "the uninstaller after Close"
    for _ in $(seq 50); do [ -e "$folder" ] || break; sleep 0.2; done
    gui_check_nothing_left "$product"
    ;;

  failed)
    gui_make_setup "$setup" "$product" yes 0
    # A file where the install folder's parent would be: the folder cannot be
    # made, which only the install finds out.
    appdata=$(gui_expand '%LOCALAPPDATA%')
    blocker=$(gui_unix_path "$appdata")/Blocked
    printf 'in the way\r\n' >"$blocker"
    gui_run "$setup/setup.exe"
    id=$(walk_to_folder)
    folder_title=$(title "Install Folder")
    # A drive that does not exist: Install stays disabled and the page says why.
    gui_type "Install Folder" "$id" 'Q:\Apps'
    # The check of a name typed so far may show the same reason while the keys
    # still arrive: wait for the reason, then for Install to be off.
    gui_wait_text "Install Folder" "$folder_title" 'There is no drive Q: on this computer' 10 >/dev/null
    gui_wait_text "Install Folder" "$folder_title" 'Button disabled "&Install"' 10 >/dev/null ||
      gui_fail "Install is enabled for Q:\\Apps"
    gui_keys "Install Folder" "$id" Return
    sleep 1
    [ -n "$(gui_find_window "$folder_title")" ] || gui_fail "Enter installed into Q:\\Apps"
    # A whole drive, and a share that does not answer: the same, in plain words.
    for typed in 'C:\|C:\\\\ is a whole drive' \
      '\\nosuchserver\share\App|The share \\\\\\\\nosuchserver\\\\share cannot be reached'; do
      gui_keys "Install Folder" "$id" alt+f
      gui_type "Install Folder" "$id" "${typed%%|*}"
      gui_wait_text "Install Folder" "$folder_title" "${typed#*|}" 30 >/dev/null
      gui_wait_text "Install Folder" "$folder_title" 'Button disabled "&Install"' 10 >/dev/null ||
        gui_fail "Install is enabled for ${typed%%|*}"
    done
    gui_keys "Install Folder" "$id" alt+f
    gui_type "Install Folder" "$id" "$appdata\\Blocked\\$product"
    gui_wait_text "Install Folder" "$folder_title" 'Button "&Install"' 10 >/dev/null
    gui_keys "Install Folder" "$id" Return
    failed_title=$(title "Installation Failed")
    id=$(gui_wait_window "Installation Failed" "$failed_title" 60)
    text=$(gui_wait_text "Installation Failed" "$failed_title" 'Nothing was changed' 10)
    grep -q 'a file has that name' <<<"$text" || gui_fail "the failure does not say why: $text"
    gui_check_layout "Installation Failed" "$failed_title"
    gui_photo "Installation Failed" "$id" "$GUI_WORK/failed.png"
    # Back: the Install Folder page with the folder as typed; a second try installs.
    gui_keys "Installation Failed" "$id" alt+b
    id=$(gui_wait_window "Install Folder" "$folder_title" 30)
    gui_wait_text "Install Folder" "$folder_title" "Edit.*Blocked\\\\\\\\$product" 10 >/dev/null
    gui_keys "Install Folder" "$id" alt+f
    gui_type "Install Folder" "$id" "$appdata\\Programs\\$product"
    gui_wait_text "Install Folder" "$folder_title" 'Button "&Install"' 10 >/dev/null
    gui_keys "Install Folder" "$id" Return
    id=$(gui_wait_window Completed "$(title Completed)" 120)
    gui_keys Completed "$id" Return
    gui_wait_idle 60 "the setup after Close"
    gui_check_product_installed "$setup" "$product"
    [ "$(cat "$blocker")" = $'in the way\r' ] || gui_fail "the file in the way was changed"
    rm -f "$blocker"
    ;;

  names)
    # 80 characters, an "&" among them.
    product="Tom & Jerry's Remarkably Long Named Suite of Tools for Testing All Page Headings"
    [ ${#product} = 80 ] || gui_fail "the test's name has ${#product} characters, not 80"
    trap 'gui_set_dpi 96; timeout 60 wineserver -k >/dev/null 2>&1 || true' EXIT
    # With the author's images, which leave the texts less room.
    gui_make_setup "$setup" "$product" yes 0 0 yes
    for dpi in 96 144 192; do
      gui_set_dpi "$dpi"
      gui_run "$setup/setup.exe"
      for page in Welcome "License Agreement" "Install Folder" Completed; do
        id=$(gui_wait_window "$page at $dpi DPI" "$(title "$page")" 120)
        [ "$page" = "License Agreement" ] && gui_keys License "$id" alt+a
        gui_check_layout "$page at $dpi DPI" "$(title "$page")"
        gui_photo "$page at $dpi DPI" "$id" "$GUI_WORK/$dpi-${page// /-}.png"
        [ "$page" = Completed ] &&
          gui_wait_text "Completed" "$(title Completed)" 'Button "&Run Tom && Jerry'"'"'s Remarkably' 10 >/dev/null
        gui_keys "$page" "$id" Return
      done
      gui_wait_idle 60 "the setup after Close at $dpi DPI"
    done
    gui_note "the pages at each DPI: $GUI_WORK/*.png"
    ;;

  languages)
    gui_make_setup "$setup" "$product" yes 0
    de() { printf '%s 1.2.3 Setup: %s' "$product" "$1"; }
    # German, named in the variable as a deployment would.
    (export KQINSTALL_OPTIONS=/LANG=de; gui_run "$setup/setup.exe")
    id=$(gui_wait_window Willkommen "$(de Willkommen)" 90)
    gui_wait_text Willkommen "$(de Willkommen)" "Static \"Willkommen beim Setup von $product\"" 10 >/dev/null
    gui_wait_text Willkommen "$(de Willkommen)" 'Button "Abbrechen"' 10 >/dev/null
    gui_check_layout Willkommen "$(de Willkommen)"
    gui_keys Willkommen "$id" Return
    id=$(gui_wait_window Lizenzvereinbarung "$(de Lizenzvereinbarung)" 30)
    gui_wait_text Lizenzvereinbarung "$(de Lizenzvereinbarung)" 'Button disabled "&Weiter >"' 10 >/dev/null
    gui_keys Lizenzvereinbarung "$id" alt+a
    gui_wait_text Lizenzvereinbarung "$(de Lizenzvereinbarung)" 'Button checked.*"Ich &akzeptiere' 10 >/dev/null
    gui_keys Lizenzvereinbarung "$id" Return
    id=$(gui_wait_window Zielordner "$(de Zielordner)" 30)
    gui_wait_text Zielordner "$(de Zielordner)" 'Static "Benötigter Speicherplatz: [0-9]+,[0-9] KB"' 10 >/dev/null
    gui_wait_text Zielordner "$(de Zielordner)" 'Button "&Installieren"' 10 >/dev/null
    gui_check_layout Zielordner "$(de Zielordner)"
    # A folder the rules refuse: the reason in German too, Install off.
    gui_type Zielordner "$id" 'C:\Apps\con'
    gui_wait_text Zielordner "$(de Zielordner)" \
      'Static "Dieser Ordner kann nicht verwendet werden: ein Ordnername ist für ein Gerät reserviert' \
      10 >/dev/null
    gui_wait_text Zielordner "$(de Zielordner)" 'Button disabled "&Installieren"' 10 >/dev/null ||
      gui_fail "Installieren is enabled for C:\\Apps\\con"
    gui_keys Zielordner "$id" alt+o
    gui_type Zielordner "$id" "$(gui_expand '%LOCALAPPDATA%')\\Programs\\$product"
    gui_wait_text Zielordner "$(de Zielordner)" 'Button "&Installieren"' 10 >/dev/null
    gui_keys Zielordner "$id" Return
    id=$(gui_wait_window Abgeschlossen "$(de Abgeschlossen)" 120)
    gui_wait_text Abgeschlossen "$(de Abgeschlossen)" "Button \"$product &starten\"" 10 >/dev/null
    gui_check_layout Abgeschlossen "$(de Abgeschlossen)"
    gui_keys Abgeschlossen "$id" Return
    gui_wait_idle 60 "the German setup after Fertig stellen"
    gui_check_product_installed "$setup" "$product"
    # The uninstaller speaks the install's language, told by nobody.
    folder=$(gui_install_folder "$product")
    grep -q '^Language=de' "$folder/Uninstall.dat" || gui_fail "the record does not keep the language"
    gui_run "$(gui_windows_path "$folder")\\Uninstall.exe"
    id=$(gui_wait_window Bestätigen "$product Deinstallation: Bestätigen" 90)
    gui_wait_text Bestätigen "$product Deinstallation: Bestätigen" 'Button( focus)? "&Deinstallieren"' 10 >/dev/null
    gui_keys Bestätigen "$id" Return
    id=$(gui_wait_window Abgeschlossen "$product Deinstallation: Abgeschlossen" 120)
    gui_keys Abgeschlossen "$id" Return
    gui_wait_idle 60 "the German uninstaller after Fertig stellen"
    for _ in $(seq 50); do [ -e "$folder" ] || break; sleep 0.2; done
    gui_check_nothing_left "$product"

    # Arabic, right to left: the frame and the page mirrored, so the controls
    # stand on the other side than in every other language.
    (export KQINSTALL_OPTIONS=/LANG=ar; gui_run "$setup/setup.exe")
    ar="إعداد $product 1.2.3"
    id=$(gui_wait_window "the Arabic Welcome" "$ar: مرحبًا" 90)
    text=$(gui_wait_text "the Arabic Welcome" "$ar: مرحبًا" 'Button( focus)? "ال&تالي >"' 10)
    gui_check_layout "the Arabic Welcome" "$ar: مرحبًا"
    width=$(sed -n 's/^window .* client=\([0-9]*\)x.*/\1/p' <<<"$text" | head -n1)
    place() { grep -F "$1" <<<"$text" | sed -n 's/.* @\([0-9-]*\),[0-9-]* \([0-9]*\)x.*/\1 \2/p' | head -n1; }
    read -r next_x next_w <<<"$(place '"ال&تالي >"')"
    read -r label_x _ <<<"$(place '"المنتج:"')"
    [ -n "$width" ] && [ -n "$next_x" ] && [ -n "$label_x" ] ||
      gui_fail "the Arabic Welcome page lacks Next or the product's label: $text"
    # Left to right, Next stands in the right half and the label in the left.
    [ $((next_x + next_w)) -lt $((width / 2)) ] ||
      gui_fail "Next is not at the left (at $next_x of $width): the frame is not mirrored"
    [ "$label_x" -gt $((width / 2)) ] ||
      gui_fail "the product's label is not at the right (at $label_x of $width): the page is not mirrored"
    gui_keys "the Arabic Welcome" "$id" Escape
    question=$(gui_wait_window "the Arabic question whether to leave" "$ar" 30)
    gui_keys "the Arabic question whether to leave" "$question" y
    gui_wait_idle 60 "the Arabic setup after leaving"
    gui_check_nothing_left "$product"
    ;;

  *)
    echo "usage: $0 session-create|session-stop|install|license|cancel|uninstall|failed|names|languages" >&2
    exit 2
    ;;
esac
echo "passed: $case_name"
