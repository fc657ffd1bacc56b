/*
 * Holds the usage texts: one general text, and one per command reached by its long or short word.
 * CommandHelp compares the word exactly, so "A" or "Create" gets the empty string, as does any
 * unknown word.
 */
#include <string>

#include "tools/kqpack/Commands.h"

namespace kq {

// The command table lists both words of each command, the same pairs CommandHelp accepts.
std::string GeneralHelp() {
  // The exit codes stated here are kExitOk, kExitDataError and kExitUsageError, and the temporary
  // name is kTempPrefix followed by the random part.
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

'kqpack COMMAND --help' describes a command; 'kqpack --version' tells the
version. Temporary files are named .kqpack-tmp-* and removed on interrupt.
Exit codes: 0 success, 1 bad data or a failed file operation, 2 bad usage.
)";
}

// Each branch returns a raw string literal, so the text is printed as written, backslashes in
// names included.
std::string CommandHelp(const std::string& command) {
  // Several claims here follow CreateCommand and ParseWriterOptions: LH5 is the defaultMethod, the
  // method is uppercased, only one level flag is accepted, --scramble needs --key, and an existing
  // target is checked by StartsAsArchive unless --force is given.
  if (command == "a" || command == "create") {
    // ParseThreads accepts 1 to 256 threads, while this text gives only the default; the code
    // pages listed are the ones CodePageOption names in its error.
    return R"(Usage: kqpack a ARCHIVE PATH... [-m METHOD] [-1..-9] [--threads N]
                [--key K [--scramble]] [--force] [--codepage CP] [-q]
Writes a new archive of the given files and folders. A file is stored under
its own name; a folder under its name with its contents below it
("docs\a.txt"), or, when the path ends in a separator or ".", with its
contents at the top. Folders themselves and empty folders are not stored.
FIFOs, devices and sockets are left out with a warning, and so are links
back into a folder being packed. A file that changes while it is read is
refused, and so are files over 2 GiB - 1 bytes, before anything is read.

Names are written in an 8-bit code page (Windows-1252 unless --codepage
says otherwise). Names the code page cannot represent, names holding a
backslash, and names Windows could not create (device names, a trailing dot
or space, forbidden characters, two names equal but for letter case) are
refused.

The archive must not be one of the files packed nor lie inside a folder
being packed. An existing file is replaced only when it is an archive (or
empty), and keeps its permissions.

  -m, --method M   NON, RLE, LZH, LH5 or LZMA2 (default LH5, any letter case);
                   a file that the method would grow is stored (NON) unless
                   it is locked; LZMA2 runs one stream through all files
  -1 ... -9        compression level: -1 fastest, -9 smallest (default -5)
  --threads N      threads that compress (default: one per processor core);
                   the archive is the same for any N
  --key K          lock every entry with key K (decimal, or hexadecimal 0x...)
  --scramble       with --key, also scramble the entries' data
  --force          replace ARCHIVE even when it is some other file
  --codepage CP    1252 (default), 437 or 850
  -q, --quiet      no progress bar and no summary
)";
  }
  // The 1252 default stated here is CodePageOption's value_or fallback.
  if (command == "l" || command == "list") {
    // Any option named in a usage text must also be in that command's OptionSpec list, since
    // ParsedArgs raises EUsage for any other.
    return R"(Usage: kqpack l ARCHIVE [--codepage CP]
Lists the entries a reader reaches: method, expanded and compressed size,
ratio, lock flag (0 open, 1 locked, 2 locked and scrambled), date and name.
Names are shown in UTF-8, converted from the code page (1252 unless
--codepage says 437 or 850), with control characters written as <0x1B>.
)";
  }
  // Test reports follow ConsoleTestReport: with -q only failures reach standard error, and the
  // verdict lines and TestCommand's count line are left out.
  if (command == "t" || command == "test") {
    // The exit code 1 here is TestCommand's result for any failure counted by TestListedEntries.
    return R"(Usage: kqpack t ARCHIVE [--key K] [--codepage CP] [-q]
Expands every entry into nothing and reports each verdict: damaged data (a
decoder that needs more input than its entry holds fails at once, whatever
size the entry claims), bad checksums, names that could not become files,
bytes a reader never reaches and a TotalSize that does not match the
entries. Exit code 1 when anything fails; x reports the same.

  --key K        the key for locked entries
  --codepage CP  the code page of the names (1252, 437 or 850)
  -q, --quiet    report failures only
)";
  }
  // These claims follow ExtractCommand: FoldName matching, the whole run refused when targets
  // exist, --overwrite and --skip-existing refused together, -C defaulting to the current folder,
  // and the stop at the errors EndsExtraction picks.
  if (command == "x" || command == "extract") {
    // Entries of one folded name go into one file because GroupByName gathers them and Extract
    // appends each to one PendingFile.
    return R"(Usage: kqpack x ARCHIVE [-C DIR] [NAME...] [--key K] [-q]
                [--overwrite | --skip-existing]
Expands the named entries (all when no name is given) into files under DIR
(default: the current folder), creating folders and setting time stamps.
Names match without regard to the case of the letters a to z; entries whose
names match each other are expanded one after the other into one file, as a
reader would give them. Names that are absolute, carry a drive letter,
climb out of DIR with "..", or that Windows could not create (control or
forbidden characters, a part ending in a dot or space, device names such as
CON or COM1, names equal to another's but for letter case) are refused.
Names are converted from the code page to UTF-8. Symbolic links below DIR
are never followed: an entry whose folder is a link is refused.

When files to be written exist already, nothing is extracted and they are
named, unless one of the options says what to do with them. The archive
being read is never replaced. Extraction stops at the first file that cannot
be written (a full disk).

  -C DIR           the folder to extract into
  --key K          the key for locked entries
  --overwrite      replace existing files (they keep their permissions)
  --skip-existing  keep existing files and extract the others
  --codepage CP    the code page of the names (1252, 437 or 850)
  -q, --quiet      no progress bar and no summary
)";
  }
  // Print takes no -q: PrintCommand's option list has only help, key and code page, and it matches
  // names with NamesMatch rather than FoldName.
  if (command == "p" || command == "print") {
    // This text and PrintCommand agree that every matching entry is written, one after the other.
    return R"(Usage: kqpack p ARCHIVE NAME [--key K] [--codepage CP]
Expands every entry of the given name to standard output.

  --key K        the key for locked entries
  --codepage CP  the code page of the names (1252, 437 or 850)
)";
  }
  // The payload method default here is LZMA2, while ParseWriterOptions falls back to LH5 unless
  // its caller passes another defaultMethod.
  if (command == "sfx") {
    // The writer options named here (-m, the levels, --threads, --key, --scramble, --codepage) are
    // those WriterOptionSpecs appends; the rest belong to the sfx command's own list.
    return R"(Usage: kqpack sfx [--stub STUB] [--engine FILE] [--engine-file PATH...]
                  [--product FILE]
                  --payload DIR_OR_ARCHIVE -o SETUP [-m METHOD] [-1..-9] [--threads N]
                  [--key K [--scramble]] [--codepage CP] [--allow-empty] [--x64-stub]
                  [--force] [-q]
                  [--icon FILE.ico] [--product-name TEXT] [--product-version X.Y.Z]
                  [--publisher TEXT] [--description TEXT] [--copyright TEXT]
                  [--elevation user|highest|admin]
Builds a setup file: the launcher stub, block 1 (an archive of the installer
engine as "Installer\KQInstall.exe" and the further engine files under
"Installer\"), block 2 (the payload folder's contents packed, or an existing
archive taken as is), with the stub's size written into its marker slot.
The stub must be the 32-bit Windows GUI launcher, hold the marker once, with
its "X" placeholder, and must not be signed yet: sign the finished setup file
instead. The engine must be a Windows program. An existing payload archive
is tested entry by entry first; a payload without files is refused.

The output must not be one of the inputs nor lie inside the payload folder;
an existing file is replaced only when it is a setup file.
Without --stub or --engine, the launcher stub or the engine installed with
kqpack is taken (from share/kqinstall/ in its install tree).

  --product FILE   the product file (INI) of the installer engine: checked,
                   then stored as "Installer\Setup.ini" with the license file
                   it names as "Installer\License.txt"; a fault is reported
                   with its line and nothing is written. Its Name, Version
                   and Publisher fill the version details below that no
                   option gives; with Languages=, the engine's texts of
                   the languages it does not offer are cleared
  -m, --method M   method of the payload (block 2): LZMA2 (the default: one
                   stream solid across the files) or NON, RLE, LZH, LH5, which
                   then pack block 1 too; block 1 is LH5 -9 with LZMA2
  -1 ... -9        compression level of NON, RLE, LZH, LH5: -1 fastest, -9
                   smallest (default -5)
  --threads N      threads that compress (default: one per processor core)
  --key K          lock the payload's entries (block 2 only; the launcher
                   reads block 1 without a key; not with --product)
  --scramble       with --key, also scramble the payload's data
  --codepage CP    code page of the names (1252, 437 or 850)
  --allow-empty    build a setup file whose payload holds no files
  --x64-stub       accept the x86-64 launcher build (for tests under 64-bit
                   Wine; the shipped launcher is the 32-bit one)
  --force          replace SETUP even when it is some other file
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
  // Its --key, --codepage and -q mirror the options of the test command.
  if (command == "verify") {
    // A single positional SETUP is described; each option in this usage text must be in the verify
    // command's option list for ParsedArgs to accept it.
    return R"(Usage: kqpack verify SETUP [--key K] [--codepage CP] [-q]
Finds the payload as the launcher does, checks the marker slot against the
stub's size, walks both blocks and tests every entry as t does. A
certificate table appended by a code signer after block 2 is accepted.

  --key K        the key for locked payload entries
  --codepage CP  the code page of the names (1252, 437 or 850)
  -q, --quiet    report failures only
)";
  }
  // An empty string is the answer for any word not matched above.
  return {};
}

}  // namespace kq
