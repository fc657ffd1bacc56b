#include <string>

#include "tools/kqpack/Commands.h"

namespace kq {

std::string GeneralHelp() {
  return R"(Usage: kqpack COMMAND [OPTIONS] ARGUMENTS
Makes archives and setup files, and lists, tests and extracts archives.

Commands:
  a, create   ARCHIVE PATH...        make a new archive of files and folders
  l, list     ARCHIVE                list the entries
  t, test     ARCHIVE                expand every entry and check it
  x, extract  ARCHIVE [NAME...]      expand entries into files
  p, print    ARCHIVE NAME           expand entries to standard output
  sfx         --payload DIR -o SETUP build a setup file from a launcher stub
  verify      SETUP                  check a setup file as the launcher reads it

'kqpack COMMAND --help' describes a command.
Exit codes: 0 success, 1 bad data or a failed file operation, 2 bad usage.
)";
}

std::string CommandHelp(const std::string& command) {
  if (command == "a" || command == "create") {
    return R"(Usage: kqpack a ARCHIVE PATH... [-m METHOD] [-1..-9] [--threads N]
                [--key K [--scramble]] [-q]
Writes a new archive of the given files and folders. A file is stored under
its own name; a folder under its name with its contents below it
("docs\a.txt"), or, when the path ends in a separator or ".", with its
contents at the top. Folders themselves and empty folders are not stored.

  -m, --method M   NON, RLE, LZH or LH5 (default LH5); a file that the method
                   would grow is stored (NON) unless it is locked
  -1 ... -9        compression level: -1 fastest, -9 smallest (default -5)
  --threads N      threads that compress (default: one per processor core);
                   the archive is the same for any N
  --key K          lock every entry with key K (decimal, or hexadecimal 0x...)
  --scramble       with --key, also scramble the entries' data
  -q, --quiet      no progress bar and no summary
)";
  }
  if (command == "l" || command == "list") {
    return R"(Usage: kqpack l ARCHIVE
Lists the entries a reader reaches: method, expanded and compressed size,
ratio, lock flag (0 open, 1 locked, 2 locked and scrambled), date and name.
)";
  }
  if (command == "t" || command == "test") {
    return R"(Usage: kqpack t ARCHIVE [--key K] [-q]
Expands every entry into nothing and reports each verdict. Exit code 1 when
any entry fails.

  --key K      the key for locked entries
  -q, --quiet  report failures only
)";
  }
  if (command == "x" || command == "extract") {
    return R"(Usage: kqpack x ARCHIVE [-C DIR] [NAME...] [--key K] [-q]
Expands the named entries (all when no name is given) into files under DIR
(default: the current folder), creating folders and setting time stamps.
Names match without regard to the case of the letters a to z; entries whose
names match each other are expanded one after the other into one file, as a
reader would give them. Names that are absolute, carry a drive letter,
climb out of DIR with "..", or that Windows could not create (control or
forbidden characters, a part ending in a dot or space, device names such as
CON or COM1) are refused.

  -C DIR       the folder to extract into
  --key K      the key for locked entries
  -q, --quiet  no progress bar and no summary
)";
  }
  if (command == "p" || command == "print") {
    return R"(Usage: kqpack p ARCHIVE NAME [--key K]
Expands every entry of the given name to standard output.

  --key K      the key for locked entries
)";
  }
  if (command == "sfx") {
    return R"(Usage: kqpack sfx [--stub STUB] [--engine FILE] [--engine-file PATH...]
                  [--product FILE]
                  --payload DIR_OR_ARCHIVE -o SETUP [-m METHOD] [-1..-9] [--threads N]
                  [--key K [--scramble]] [-q]
                  [--icon FILE.ico] [--product-name TEXT] [--product-version X.Y.Z]
                  [--publisher TEXT] [--description TEXT] [--copyright TEXT]
                  [--elevation user|highest|admin]
Builds a setup file: the launcher stub, block 1 (an archive of the installer
engine as "Installer\KQInstall.exe" and the further engine files under
"Installer\"), block 2 (the payload folder's contents packed, or an existing
archive taken as is), with the stub's size written into its marker slot.
The stub must hold the marker once, with its "X" placeholder, and must not be
signed yet: sign the finished setup file instead. Without --stub or
--engine, the launcher stub or the engine installed with kqpack is taken
(from share/kqinstall/ in its install tree).

  --product FILE   the product file (INI) of the installer engine: checked,
                   then stored as "Installer\Setup.ini" with the license file
                   it names as "Installer\License.txt"; a fault is reported
                   with its line and nothing is written
  -m, --method M   method for both blocks (default LH5)
  -1 ... -9        compression level: -1 fastest, -9 smallest (default -5)
  --threads N      threads that compress (default: one per processor core)
  --key K          lock the payload's entries (block 2 only; the launcher
                   reads block 1 without a key; not with --product)
  --scramble       with --key, also scramble the payload's data
  -q, --quiet      no summary

Written into the launcher's resources (Explorer shows them):
  --icon FILE.ico          the product's icon (every image of the file)
  --product-name TEXT      product name; the file description defaults to
                           "TEXT Setup"
  --product-version X.Y.Z  version, one to four numbers joined by dots
  --publisher TEXT         company name
  --description TEXT       file description
  --copyright TEXT         legal copyright
  --elevation LEVEL        what the manifest asks Windows for: user (run as
                           the user who starts it, the default), highest
                           (the highest rights the user has) or admin
                           (administrator rights, with a prompt)
)";
  }
  if (command == "verify") {
    return R"(Usage: kqpack verify SETUP [--key K] [-q]
Finds the payload as the launcher does, checks the marker slot against the
stub's size, walks both blocks and tests every entry. A certificate table
appended by a code signer after block 2 is accepted.

  --key K      the key for locked payload entries
  -q, --quiet  report failures only
)";
  }
  return {};
}

}  // namespace kq
