// The uninstall record read back as written and refused when it names what
// an install cannot have made; the rollback journal's order, its file, its
// replay and the lines a replay refuses; the path and text rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/core/InstallerErrors.h"
#include "installer/core/RollbackJournal.h"
#include "installer/core/UninstallRecord.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "tests/installer/FakeInstallerPlatform.h"

namespace kq {
namespace {

// Builds a record that touches every kind of entry: a non-ASCII file name, a key path with a
// forward slash, an empty value name, a value in a key that keeps its default hive, and run
// arguments with quotes, a bar and a trailing backslash. It is built fresh on each call, so the
// round-trip test compares two independent builds.
UninstallRecord SampleRecord() {
  UninstallRecord r;
  r.id = "Sample App";
  r.name = "Sample App";
  r.version = "1.2.3";
  r.scope = InstallScope::Machine;
  r.folder = "C:\\Program Files\\Sample App";
  r.files = {"bin\\app.exe", "Caf\xC3\xA9.txt"};
  r.folders = {"C:\\Program Files\\Sample App", "C:\\Program Files\\Sample App\\bin"};
  r.shortcuts = {"C:\\ProgramData\\Start Menu\\Programs\\Tools\\Sample App.lnk"};
  r.shortcutFolders = {"C:\\ProgramData\\Start Menu\\Programs\\Tools"};
  const RegistryKeyPath key = {RegistryHive::LocalMachine, true, "Software\\Example\\Sample/App"};
  r.registryKeys = {{RegistryHive::LocalMachine, true, "Software\\Example"}, key};
  r.registryValues = {{key, "Path"}, {key, ""}};
  // Only the path is set on this key, so its hive and view keep their default values, and the
  // round trip covers a key built that way.
  RegistryValueName user;
  user.key.path = "S";
  user.name = "a b";
  r.registryValues.push_back(user);
  // The second run names the first run's program in another letter case. The first run's arguments
  // hold a placeholder, quotes, a bar and a trailing backslash, and all of them must survive
  // formatting.
  r.uninstallRuns = {
      {"bin\\app.exe", {"/remove", "{app}\\My Data", "say \"a|b\"\\"}, true, true, 0},
      {"BIN\\APP.EXE", {}, false, false, 0}};
  return r;
}

// Format and then Parse must give back a record equal to a fresh sample, field by field, so the
// order of entries and each escaped character survive the text form.
TEST(UninstallRecord, ReadsBackWhatItWrote) {
  EXPECT_EQ(ParseUninstallRecord(FormatUninstallRecord(SampleRecord())), SampleRecord());
}

// Each case below ends in a way that no install could have produced. Every case must make
// ParseUninstallRecord throw.
TEST(UninstallRecord, RefusesARecordThatNamesWhatNoInstallMade) {
  // lines holds the formatted record up to, but not including, its last "End=" line. Most cases
  // append one line to it and pass the result to SealUninstallRecord again, so the seal is valid
  // and only the content rules can reject the record.
  const std::string good = FormatUninstallRecord(SampleRecord());
  const std::string lines = good.substr(0, good.rfind("End="));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"file outside", SealUninstallRecord(lines + "File=..\\..\\Windows\\system.ini\r\n")},
      {"absolute file", SealUninstallRecord(lines + "File=C:\\Windows\\system.ini\r\n")},
      {"foreign folder", SealUninstallRecord(lines + "CreatedFolder=C:\\Windows\r\n")},
      {"shortcut not a link",
       SealUninstallRecord(lines + "Shortcut=C:\\Users\\me\\Documents\\thesis.doc\r\n")},
      {"unknown key", SealUninstallRecord(lines + "Registry=HKLM\\Software\r\n")},
      {"unknown hive", SealUninstallRecord(lines + "RegistryKey=HKCR\\Software\r\n")},
      {"a hive's root", SealUninstallRecord(lines + "RegistryKey=HKLM\r\n")},
      {"an empty key part", SealUninstallRecord(lines + "RegistryKey=HKLM\\Software\\\\x\r\n")},
      {"a value without a key", SealUninstallRecord(lines + "RegistryValue=HKCU\\name\r\n")},
      {"a program that is not the product's",
       SealUninstallRecord(lines + "UninstallRun=..\\..\\Windows\\System32\\cmd.exe /c x\r\n")},
      {"a program that is no file of the record",
       SealUninstallRecord(lines + "UninstallRun=bin\\other.exe\r\n")},
      {"a faulty program line",
       SealUninstallRecord(lines + "UninstallRun=bin\\app.exe | wait\r\n")},
      {"the machine's registry for a user",
       [&] {
         // Swapping in "Scope=user" turns the record into a per-user one that still lists the HKLM
         // keys and values.
         std::string user = lines;
         // 13 is the length of "Scope=machine", so only that text is replaced.
         user.replace(user.find("Scope=machine"), 13, "Scope=user");
         return SealUninstallRecord(user);
       }()},
      {"not a record", SealUninstallRecord("[Something else]\r\nId=x\r\n")},
      {"no folder",
       SealUninstallRecord("[KQInstall uninstall record 1]\r\nId=x\r\nScope=user\r\n")},
      {"empty", ""},
      // Whole lines lost or changed, which the rules above cannot see.
      {"cut at a line boundary", lines},
      {"a line lost",
       [&] {
         // Unlike the cases above, this one keeps the original seal.
         std::string lost = good;
         const size_t at = lost.find("File=");
         // Erases the first "File=" line, up to and including its '\n'. Every other line stays, so
         // only the seal can show that a line is missing.
         return lost.erase(at, lost.find('\n', at) + 1 - at);
       }()},
      {"a file changed",
       [&] {
         std::string changed = good;
         // Flips the lowest bit of the first character after the first "File=" (a 'b', 0x62, would
         // become 'c'). The line still parses, but it no longer matches the seal.
         changed[changed.find("File=") + 5] ^= 1;
         return changed;
       }()},
      {"a line after the end", good + "File=bin\\other.exe\r\n"},
  };
  // c.what is streamed into the failure message, so a failure names the case that was accepted.
  for (const auto& c : cases) {
    EXPECT_THROW(ParseUninstallRecord(c.text), EInstallError) << c.what;
  }
}

// The paths the fake platform's runs use. The "42" matches the "process 42" that the first journal
// test expects in the header.
constexpr char kBackupFolder[] = "C:\\App\\~KQInstall-backup-42";
constexpr char kJournal[] = "C:\\App\\~KQInstall-backup-42\\journal.txt";

// Copies the bytes into a string one for one, so file contents can be compared with text and
// passed to the replay.
std::string Text(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The keys a per-user "App" may touch.
const std::vector<RegistryKeyPath> kAppKeys = {
    {RegistryHive::CurrentUser, false, "Software\\New"},
    {RegistryHive::CurrentUser, false, "Software\\Kept"}};

// Replays the journal file as it is on the fake's disk, for product "App", with C:\App as its only
// install folder. The log collects what the replay refused, so tests can look for lines that start
// with "refused".
RollbackJournal::Replayed Replay(test::FakeInstallerPlatform& fake, InstallLog& log,
                                 InstallScope scope = InstallScope::User,
                                 const std::vector<RegistryKeyPath>& keys = kAppKeys) {
  return RollbackJournal::ReplayJournal(fake, "App", scope, false, kBackupFolder,
                                        Text(fake.FileBytes(kJournal)), {"C:\\App"}, keys, log);
}

// A rollback that cannot undo a step keeps its journal; replaying it later
// finishes the work without undoing the first rollback's.
TEST(RollbackJournal, UndoesInReverseAndAReplayFinishesWhatItLeft) {
  // Builds the state before the install: an existing file, the product's uninstall key and a kept
  // value whose data ends in a tab. before is the state that the rollback and the later replay
  // must restore exactly.
  test::FakeInstallerPlatform fake;
  fake.AddFile("C:\\App\\old.txt", {'o'});
  fake.WriteUninstallKey(InstallScope::User, false, "App", {{"DisplayVersion", std::string("1")}});
  const RegistryKeyPath kept = {RegistryHive::CurrentUser, false, "Software\\Kept"};
  const RegistryKeyPath made = {RegistryHive::CurrentUser, false, "Software\\New"};
  fake.AddRegistryValue(kept, "v", {kRegSz, "x\t"});
  const std::string before = fake.Snapshot();

  RollbackJournal journal(fake, "App", InstallScope::User, false);
  journal.CreatedFolder("C:\\App\\bin");  // before the journal's file: kept till Begin
  // Each step is noted in the journal before the fake performs it. This is why "never.txt" below
  // can be noted without ever being made.
  fake.CreateFolder("C:\\App\\bin");
  journal.Begin("C:\\App");
  // NextBackup gives a new path in the backup folder; the expected journal shows the first one as
  // "…\1".
  const std::string backup = journal.NextBackup();
  journal.MovedAside("C:\\App\\old.txt", backup);
  fake.RenameFile("C:\\App\\old.txt", backup);
  journal.CreatedFile("C:\\App\\old.txt");
  fake.OpenForWriting("C:\\App\\old.txt", CreateMode::New);
  journal.CreatedFile("C:\\App\\bin\\new.exe");
  fake.OpenForWriting("C:\\App\\bin\\new.exe", CreateMode::New);
  // The uninstall key's old values are noted before they are overwritten; the journal line lists
  // each name and its value with a type letter.
  journal.WroteUninstallKey(fake.ReadUninstallKey(InstallScope::User, false, "App"));
  fake.WriteUninstallKey(InstallScope::User, false, "App",
                         {{"DisplayVersion", std::string("2\t%")}});
  journal.CreatedKey(made);
  fake.CreateKey(made);
  // A value in a key that was just made does not exist yet, so it is noted as "absent", and
  // undoing it means deleting it.
  journal.ChangedValue({made, ""}, fake.ReadValue(made, ""));
  fake.WriteValue(made, "", {kRegSz, "new"});
  journal.ChangedValue({kept, "v"}, fake.ReadValue(kept, "v"));
  // The string is replaced with four zero bytes of type DWORD, so the rollback must restore the
  // old type as well as the old data.
  fake.WriteValue(kept, "v", {kRegDword, std::string(4, '\0')});
  journal.CreatedFile("C:\\App\\never.txt");  // noted, never made
  journal.CreatedFolder("C:\\App\\shared");
  fake.CreateFolder("C:\\App\\shared");
  fake.AddFile("C:\\App\\shared\\theirs.txt", {'t'});  // someone else filled it
  // One tab-separated line per step, in call order, after the header and product lines. The folder
  // noted before Begin comes first, and a value's old data is written as a type number followed by
  // encoded data.
  EXPECT_EQ(Text(fake.FileBytes(kJournal)),
            "KQInstall journal 1 process 42\nproduct\tApp\tuser\nfolder\tC:\\App\\bin\n"
            "moved\tC:\\App\\old.txt\tC:\\App\\~KQInstall-backup-42\\1\n"
            "file\tC:\\App\\old.txt\nfile\tC:\\App\\bin\\new.exe\n"
            "key\tpresent\tDisplayVersion\ts1\nregkey\tHKCU\\Software\\New\n"
            "value\tHKCU\\Software\\New\t\tabsent\n"
            "value\tHKCU\\Software\\Kept\tv\tpresent\t1\t7809\nfile\tC:\\App\\never.txt\n"
            "folder\tC:\\App\\shared\n");

  std::vector<std::string> order;
  // The callback receives one item for each step undone. Rollback returns the steps it could not
  // undo.
  const auto failures =
      journal.Rollback([&](size_t, size_t, const std::string& item) { order.push_back(item); });
  // The only failure is "shared": it now holds someone else's file, so it cannot be removed.
  EXPECT_EQ(failures, std::vector<std::string>{"C:\\App\\shared: could not be undone"});
  // The steps are undone in reverse: the last one noted comes first, and the folder noted before
  // Begin comes second to last.
  EXPECT_EQ(order.front(), "C:\\App\\shared");
  EXPECT_EQ(order[order.size() - 2], "C:\\App\\bin");
  // The moved-aside file is back in place. Because a step failed, the journal file stays on disk.
  EXPECT_EQ(fake.FileBytes("C:\\App\\old.txt"), std::vector<uint8_t>{'o'});
  EXPECT_EQ(fake.Kind(kJournal), PathKind::File);

  // Once the other file is gone, the replay finishes the folder that was left. It does not act
  // again on the steps the first rollback already undid, so the disk and registry match the state
  // from before the install.
  fake.RemoveFile("C:\\App\\shared\\theirs.txt");
  InstallLog log;
  EXPECT_EQ(Replay(fake, log), RollbackJournal::Replayed::RolledBack);
  EXPECT_EQ(fake.Snapshot(), before);
}

// A backup in use at the end stays with the journal, which the next run
// finds committed: it removes the backups and keeps the changes.
TEST(RollbackJournal, ABackupThatStaysAtTheCommitGoesWithTheNextRun) {
  test::FakeInstallerPlatform fake;
  fake.AddFile("C:\\App\\old.txt", {'o'});
  RollbackJournal journal(fake, "App", InstallScope::User, false);
  journal.Begin("C:\\App");
  const std::string backup = journal.NextBackup();
  journal.MovedAside("C:\\App\\old.txt", backup);
  fake.RenameFile("C:\\App\\old.txt", backup);
  journal.CreatedFile("C:\\App\\old.txt");
  // The new old.txt gets content "n", so the test can tell it apart from the backup, which holds
  // "o".
  fake.OpenForWriting("C:\\App\\old.txt", CreateMode::New)->WriteBuffer("n", 1);
  // The fake's in-use set holds folded names, so the backup is locked however its letters are
  // cased.
  fake.inUse.insert(FoldFileName(backup));
  // Commit returns the backups it could not remove and appends "commit" to the journal, which
  // stays on disk.
  EXPECT_EQ(journal.Commit(), std::vector<std::string>{backup});
  EXPECT_TRUE(Text(fake.FileBytes(kJournal)).ends_with("\ncommit\n"));

  fake.inUse.clear();
  InstallLog log;
  // A replay that finds "commit" returns Cleared: the new file stays, and the backups are removed,
  // along with their folder.
  EXPECT_EQ(Replay(fake, log), RollbackJournal::Replayed::Cleared);
  EXPECT_EQ(fake.FileBytes("C:\\App\\old.txt"), std::vector<uint8_t>{'n'});
  EXPECT_EQ(fake.Kind(kBackupFolder), PathKind::Missing);
}

// A journal is data on disk: a line that would reach outside the install
// folder, or its backups outside the backup folder, is refused and logged;
// the rest is undone.
TEST(RollbackJournal, RefusesLinesThatReachOutsideTheInstallFolder) {
  using Replayed = RollbackJournal::Replayed;
  // Each case's lines follow a legitimate line for made.txt; replayed is the result that Replay
  // must return.
  const struct {
    const char* what;
    std::string lines;
    Replayed replayed;
  } cases[] = {
      {"file outside", "file\tC:\\Windows\\win.ini\n", Replayed::RolledBack},
      {"file by ..", "file\tC:\\App\\..\\Windows\\win.ini\n", Replayed::RolledBack},
      {"file by escaped ..", "file\tC:\\App\\%2E%2E\\Windows\\win.ini\n", Replayed::RolledBack},
      {"file by /", "file\tC:\\App/../Windows/win.ini\n", Replayed::RolledBack},
      {"file on another drive", "file\tD:\\App\\x.txt\n", Replayed::RolledBack},
      {"file on a share", "file\t\\\\server\\share\\x.txt\n", Replayed::RolledBack},
      {"file as a stream", "file\tC:\\App:x\n", Replayed::RolledBack},
      {"move from outside", "moved\tC:\\Windows\\win.ini\tC:\\App\\~KQInstall-backup-42\\1\n",
       Replayed::RolledBack},
      {"move back from outside", "moved\tC:\\App\\a.txt\tC:\\Windows\\win.ini\n",
       Replayed::RolledBack},
      {"move back from above the backups",
       "moved\tC:\\App\\a.txt\tC:\\App\\~KQInstall-backup-42\\..\\..\\Windows\\win.ini\n",
       Replayed::RolledBack},
      {"foreign folder", "folder\tC:\\Empty\n", Replayed::RolledBack},
      {"faulty escape", "file\tC:\\App\\x%4\n", Replayed::RolledBack},
      {"faulty key", "key\tpresent\tDisplayName\n", Replayed::RolledBack},
      // A per-user product's journal names nothing in HKLM.
      {"machine key", "regkey\tHKLM\\Software\\Evil\n", Replayed::RolledBack},
      {"machine value", "value\tHKLM64\\Software\\Evil\tv\tabsent\n", Replayed::RolledBack},
      {"faulty value data", "value\tHKCU\\Software\\Kept\tv\tpresent\t1\t6G\n",
       Replayed::RolledBack},
      {"value of no hive", "value\tHKCR\\Software\\Kept\tv\tabsent\n", Replayed::RolledBack},
      {"a cut line", "file\tC:\\Windows\\win.ini", Replayed::RolledBack},
      {"unknown step", "path\tC:\\App\\bin\n", Replayed::Unfinished},
  };
  for (const auto& c : cases) {
    test::FakeInstallerPlatform fake;
    // Each file or folder a refused line points at exists, so a replay that wrongly followed the
    // line would change the snapshot.
    fake.AddFile("C:\\Windows\\win.ini", {'w'});
    fake.AddFile("D:\\App\\x.txt", {'x'});
    fake.AddFile("\\\\server\\share\\x.txt", {'s'});
    fake.AddFile("C:\\App\\x%4", {'p'});
    fake.AddFolder("C:\\Empty");
    fake.AddFile("C:\\App\\a.txt", {'a'});
    // A backup there: a refused move back leaves it, and so the folder.
    fake.AddFile(std::string(kBackupFolder) + "\\1", {'b'});
    fake.WriteUninstallKey(InstallScope::User, false, "App", {{"DisplayName", std::string("App")}});
    fake.AddRegistryKey({RegistryHive::LocalMachine, false, "Software\\Evil"});
    fake.AddRegistryKey({RegistryHive::LocalMachine, true, "Software\\Evil"});
    fake.AddRegistryValue({RegistryHive::CurrentUser, false, "Software\\Kept"}, "v", {kRegSz, "x"});
    // The snapshot is taken before made.txt and the journal exist. After a replay, the made file
    // must be gone, and everything the refused lines name must be unchanged.
    const std::string before = fake.Snapshot();
    fake.AddFile("C:\\App\\made.txt", {'m'});
    // The product is written "app" while Replay asks for "App", so the product match ignores case.
    const std::string journal = "KQInstall journal 1 process 7\nproduct\tapp\tuser\n" +
                                std::string("file\tC:\\App\\made.txt\n") + c.lines;
    fake.AddFile(kJournal, {journal.begin(), journal.end()});
    InstallLog log;
    EXPECT_EQ(Replay(fake, log), c.replayed) << c.what;
    // An unknown step makes the replay return Unfinished; the state on disk is not checked for it.
    if (c.replayed == Replayed::Unfinished) continue;
    EXPECT_EQ(fake.Snapshot(), before) << c.what;
    // A last line without '\n' is dropped without a "refused" log entry. Every other case must log
    // one.
    const bool cut = !c.lines.ends_with('\n');
    const bool refused = std::any_of(log.Lines().begin(), log.Lines().end(),
                                     [](const std::string& l) { return l.starts_with("refused"); });
    EXPECT_EQ(refused, !cut) << c.what;
  }
}

// A per-machine product's folder may be one that others can write: a
// journal planted there is replayed with administrator rights, so its
// registry lines reach only the product's keys (and the parents of them
// that the install made), and the key put back keeps the digest the key
// itself vouches for.
TEST(RollbackJournal, RegistryLinesReachOnlyTheProductsKeys) {
  // The flag true here matches "HKLM64" in the journal text, as the case for the other view shows.
  const RegistryKeyPath parent = {RegistryHive::LocalMachine, true, "Software\\Example"};
  const RegistryKeyPath product = {RegistryHive::LocalMachine, true, "Software\\Example\\App"};
  const std::string evil = "433A5C55736572735C5075626C69635C6576696C2E657865";  // C:\Users\Public\evil.exe
  // followed is true when the replay must act on the lines without logging any refusal.
  const struct {
    const char* what;
    std::string lines;
    bool followed;
  } cases[] = {
      // Followed: the product's value goes, then its key and the parent.
      {"the product's own", "regkey\tHKLM64\\Software\\Example\nregkey\tHKLM64\\Software\\Example\\App\n"
       "value\tHKLM64\\Software\\Example\\App\tPath\tabsent\n", true},
      {"another key's value put back",
       "value\tHKLM64\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\tTool\tpresent\t1\t" + evil +
           "\n",
       false},
      {"another key's value removed",
       "value\tHKLM64\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\tTool\tabsent\n", false},
      {"the same path in the other view", "value\tHKLM\\Software\\Example\\App\tPath\tabsent\n",
       false},
      {"a key below the product's",
       "value\tHKLM64\\Software\\Example\\App\\Sub\tv\tpresent\t1\t" + evil + "\n", false},
      {"a value of a parent", "value\tHKLM64\\Software\\Example\tv\tpresent\t1\t" + evil + "\n",
       false},
      {"another empty key", "regkey\tHKLM64\\Software\\Other\n", false},
  };
  for (const auto& c : cases) {
    test::FakeInstallerPlatform fake;
    fake.AddFolder("C:\\App");
    // Things that must survive: a value in another key, an empty unrelated key, the product's path
    // in the other view, and an uninstall key whose KQInstallRecord is "ours".
    fake.AddRegistryValue({RegistryHive::LocalMachine, true,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
                          "Tool", {kRegSz, "C:\\Tools\\tool.exe"});
    fake.AddRegistryKey({RegistryHive::LocalMachine, true, "Software\\Other"});
    fake.AddRegistryValue({RegistryHive::LocalMachine, false, "Software\\Example\\App"}, "Path",
                          {kRegSz, "32"});
    fake.WriteUninstallKey(InstallScope::Machine, false, "App",
                           {{"DisplayName", std::string("App")},
                            {"KQInstallRecord", std::string("ours")}});
    // untouched is taken before the value the interrupted run made, so a followed replay must
    // return to it exactly.
    const std::string untouched = fake.Snapshot();
    // What the interrupted run made, for the product's lines to undo.
    fake.AddRegistryValue(product, "Path", {kRegSz, "new"});
    // Every journal ends with a key line claiming that KQInstallRecord was "planted". The final
    // check shows that the key keeps "ours" anyway.
    const std::string journal = "KQInstall journal 1 process 7\nproduct\tApp\tmachine\n" + c.lines +
                                "key\tpresent\tDisplayName\tsApp\tKQInstallRecord\tsplanted\n";
    fake.AddFile(kJournal, {journal.begin(), journal.end()});
    InstallLog log;
    // Only the product's key is allowed; the parent the journal names is followed as a key that
    // the install made.
    EXPECT_EQ(Replay(fake, log, InstallScope::Machine, {product}),
              RollbackJournal::Replayed::RolledBack)
        << c.what;
    const bool refused = std::any_of(log.Lines().begin(), log.Lines().end(),
                                     [](const std::string& l) { return l.starts_with("refused"); });
    EXPECT_EQ(refused, !c.followed) << c.what;
    // For a refused line, the test removes the product's value and the keys it created itself, so
    // the comparison checks only what the replay did.
    if (!c.followed) {
      // What the product made stays; nothing else changed.
      EXPECT_TRUE(fake.ReadValue(product, "Path")) << c.what;
      fake.DeleteValue(product, "Path");
      fake.DeleteEmptyKey(product);
      fake.DeleteEmptyKey(parent);
    }
    // The digest is the key's own, whatever the journal says.
    EXPECT_EQ(fake.Snapshot(), untouched) << c.what;
  }
}

// An upgrade that was killed is undone with the earlier version's values,
// also in keys the new version no longer has, when the record it moved
// aside is the one the product's key vouches for.
TEST(RollbackJournal, AnEarlierRecordTheKeyVouchesForAddsItsKeys) {
  // The earlier version's record names a value in Software\Old, a key that is not in kAppKeys.
  UninstallRecord earlier;
  earlier.id = earlier.name = "App";
  earlier.folder = "C:\\App";
  const RegistryKeyPath old = {RegistryHive::CurrentUser, false, "Software\\Old"};
  earlier.registryValues = {{old, "v"}};
  const std::string record = FormatUninstallRecord(earlier);
  // In the vouched run, the uninstall key's KQInstallRecord is the digest of the backed-up record;
  // in the other run, it matches nothing.
  for (const bool vouched : {true, false}) {
    test::FakeInstallerPlatform fake;
    fake.AddFile("C:\\App\\~KQInstall-backup-42\\1", {record.begin(), record.end()});
    fake.WriteUninstallKey(
        InstallScope::User, false, "App",
        {{"KQInstallRecord", vouched ? UninstallRecordDigest(record) : std::string("other")}});
    // Only the key exists, so a value that is put back shows up as a new value.
    fake.AddRegistryKey(old);
    const std::string journal =
        "KQInstall journal 1 process 7\nproduct\tApp\tuser\n"
        "moved\tC:\\App\\Uninstall.dat\tC:\\App\\~KQInstall-backup-42\\1\n"
        "value\tHKCU\\Software\\Old\tv\tpresent\t1\t6F6C64\n";
    fake.AddFile(kJournal, {journal.begin(), journal.end()});
    InstallLog log;
    EXPECT_EQ(Replay(fake, log), RollbackJournal::Replayed::RolledBack);
    // The old value comes back only when the key vouches for the record; in both runs, the record
    // file itself is moved back.
    EXPECT_EQ(fake.ReadValue(old, "v"),
              vouched ? std::optional<RegistryData>({kRegSz, "old"}) : std::nullopt);
    EXPECT_EQ(fake.Kind("C:\\App\\Uninstall.dat"), PathKind::File);
  }
}

// A journal that is not the product's, or no journal at all, is left alone.
TEST(RollbackJournal, LeavesAnotherProductsJournalAlone) {
  // The heads are: another product, the right product with the other scope, and a file without the
  // journal's first line.
  for (const char* head : {"KQInstall journal 1 process 7\nproduct\tOther\tuser\n",
                           "KQInstall journal 1 process 7\nproduct\tApp\tmachine\n",
                           "Some other file\nproduct\tApp\tuser\n"}) {
    test::FakeInstallerPlatform fake;
    fake.AddFile("C:\\App\\made.txt", {'m'});
    const std::string journal = head + std::string("file\tC:\\App\\made.txt\n");
    fake.AddFile(kJournal, {journal.begin(), journal.end()});
    const std::string before = fake.Snapshot();
    InstallLog log;
    // NotOurs leaves both the made file and the journal untouched.
    EXPECT_EQ(Replay(fake, log), RollbackJournal::Replayed::NotOurs) << head;
    EXPECT_EQ(fake.Snapshot(), before) << head;
  }
}

TEST(WindowsPaths, NamePartsThatWindowsCannotHoldOrThatEscape) {
  for (const char* good : {"a.txt", "Caf\xC3\xA9", "CONSOLE.txt", "COM10", ".hidden", "a b"})
    EXPECT_EQ(BadNamePartReason(good), nullptr) << good;
  for (const char* bad : {"", ".", "..", "a:b", "a*", "a?", "a|b", "a<b", "a\"b", "a.", "a ", "con",
                          "Nul.txt", "COM1", "lpt9.log", "a\x1f", "a\\b"})
    EXPECT_NE(BadNamePartReason(bad), nullptr) << bad;
  EXPECT_EQ(BadRelativePathReason("bin/sub\\a.exe"), nullptr);
  for (const char* bad : {"\\a", "/a", "a\\\\b", "a\\..\\..\\b", "a\\"})
    EXPECT_NE(BadRelativePathReason(bad), nullptr) << bad;
  EXPECT_EQ(BadFolderPathReason("C:\\Apps\\Tool\\"), nullptr);
  EXPECT_EQ(BadFolderPathReason("\\\\server\\share\\Tool"), nullptr);
  for (const char* bad : {"Apps\\Tool", "C:\\", "C:Tool", "\\\\server\\share", "C:\\a\\..\\b"})
    EXPECT_NE(BadFolderPathReason(bad), nullptr) << bad;
  EXPECT_TRUE(IsInside("C:\\Apps\\tool\\a.txt", "c:\\apps\\Tool"));
  EXPECT_FALSE(IsInside("C:\\Apps\\Toolbox\\a.txt", "C:\\Apps\\Tool"));
  EXPECT_FALSE(IsInside("C:\\Apps\\Tool", "C:\\Apps\\Tool"));
  EXPECT_EQ(JoinPath("C:\\Apps\\", "/bin/a.exe"), "C:\\Apps\\bin\\a.exe");
}

TEST(Text, FileNamesFoldAsWindowsFoldsThemAndUtf8IsChecked) {
  // Names compare as Windows compares them, beyond ASCII too.
  EXPECT_TRUE(SameFileName("C:\\Apps\\Caf\xC3\xA9", "c:\\APPS\\CAF\xC3\x89"));
  EXPECT_FALSE(SameFileName("Caf\xC3\xA9", "Cafe"));
  EXPECT_TRUE(IsInside("C:\\\xC3\x84pps\\a.txt", "c:\\\xC3\xA4PPS"));
  EXPECT_EQ(FindInvalidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(FindInvalidUtf8("ab\xC0\xAF"), 2u);          // overlong
  EXPECT_EQ(FindInvalidUtf8("ab\xED\xA0\x80"), 2u);      // surrogate
  EXPECT_EQ(FindInvalidUtf8("ab\xF4\x90\x80\x80"), 2u);  // past U+10FFFF
  EXPECT_EQ(FindInvalidUtf8("ab\xE2\x82"), 2u);          // cut short
}

TEST(Text, PrintableShowsWhatWouldBreakALineOrTurnTheTextAsItsCode) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"C:\\Apps\\Caf\xC3\xA9 \"1.0\" <b> & ~", "C:\\Apps\\Caf\xC3\xA9 \"1.0\" <b> & ~"},
      {"a\r\nexit code 0", "a<0x0D><0x0A>exit code 0"},
      {"tab\there", "tab<0x09>here"},
      {"esc\x1B[2J del\x7F", "esc<0x1B>[2J del<0x7F>"},
      {"next line \xC2\x85 csi \xC2\x9B", "next line <0x85> csi <0x9B>"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "line<0x2028>para<0x2029>"},
      {"gpj.\xE2\x80\xAE"
       "exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F",
       "gpj.<0x202E>exe <0x2066>x<0x2069> <0x200F>"},
      {"not UTF-8: \xE9t\xE9 \xC0\xAF", "not UTF-8: <0xE9>t<0xE9> <0xC0><0xAF>"},
      {"\xF0\x9F\x98\x80 \xE2\x80\x8B", "\xF0\x9F\x98\x80 \xE2\x80\x8B"},  // other characters stay
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
  EXPECT_EQ(ShownText(std::string_view("a\0b", 3)), "a<0x00>b");
  EXPECT_EQ(ShownText(ShownText("x\ny")), "x<0x0A>y");
}

}  // namespace
}  // namespace kq
