#include "installer/core/Engine.h"

#include <algorithm>

#include "archive/LicenseText.h"
#include "installer/core/EngineOptions.h"
#include "installer/core/FilesInUse.h"
#include "installer/core/InstallLog.h"
#include "installer/core/Installer.h"
#include "installer/core/InstallerErrors.h"
#include "installer/core/PayloadArchive.h"
#include "installer/core/Registration.h"
#include "installer/core/RollbackJournal.h"
#include "installer/core/Uninstaller.h"
#include "installer/text/Text.h"
#include "installer/text/WindowsPaths.h"
#include "layout/SetupLayout.h"
#include "runtime/FunctionRef.h"

namespace kq {
namespace {

std::string AsText(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// ShownText for each line of a text whose line breaks are meant (the
// author's page texts).
std::string ShownLines(std::string_view text) {
  std::string out;
  bool first = true;
  ForEachLine(text, [&](std::string_view line) {
    if (!first) out += '\n';
    first = false;
    out += ShownText(line);
  });
  return out;
}

// What the person is shown passes through here: names from the setup file,
// the product file, the options and the uninstall record appear with their
// control characters as codes (see ShownText), whichever UI shows them.
class ShownTextUi final : public InstallerUi {
 public:
  explicit ShownTextUi(InstallerUi& shown) : shown_(shown) {}

  bool ConfirmInstall(InstallChoices& choices) override {
    ProductDescription product = *choices.product;
    for (std::string* text : {&product.name, &product.version, &product.publisher, &product.url})
      *text = ShownText(*text);
    for (std::string* text : {&product.welcomeText, &product.finishText}) *text = ShownLines(*text);
    for (TaskSpec& task : product.tasks) task.label = ShownText(task.label);
    InstallChoices asked = choices;
    asked.product = &product;
    asked.notice = ShownText(choices.notice);
    asked.replacing = ShownText(choices.replacing);
    const bool confirmed = shown_.ConfirmInstall(asked);
    choices.folder = asked.folder;
    choices.tasks = asked.tasks;
    return confirmed;
  }
  bool ConfirmUninstall(const std::string& productName) override {
    return shown_.ConfirmUninstall(ShownText(productName));
  }
  bool ConfirmFolderWithOthersFiles(const std::string& text) override {
    return shown_.ConfirmFolderWithOthersFiles(ShownText(text));
  }
  void Progress(const ProgressReport& report) override {
    ProgressReport shownReport = report;
    shownReport.item = ShownText(report.item);
    shown_.Progress(shownReport);
  }
  bool CancelRequested() override { return shown_.CancelRequested(); }
  void ShowError(const std::string& text) override { shown_.ShowError(ShownText(text)); }
  bool InstallFailed(const std::string& text, bool everythingUndone) override {
    return shown_.InstallFailed(ShownText(text), everythingUndone);
  }
  void ShowFinished(const std::string& text, const std::string& runPath,
                    const std::string& readmePath) override {
    shown_.ShowFinished(ShownLines(text), runPath, readmePath);
  }
  InUseAnswer ProgramsInUse(const std::vector<std::string>& programs, bool uninstalling) override {
    std::vector<std::string> shownPrograms;
    for (const std::string& p : programs) shownPrograms.push_back(ShownText(p));
    return shown_.ProgramsInUse(shownPrograms, uninstalling);
  }
  void ClaimWindow(const std::string& key) override { shown_.ClaimWindow(key); }
  bool ShowOtherWindow(const std::string& key) override { return shown_.ShowOtherWindow(key); }
  void UseLanguage(const Language& language) override { shown_.UseLanguage(language); }
  std::optional<size_t> ChooseLanguage(std::span<const Language> offered,
                                       size_t proposed) override {
    return shown_.ChooseLanguage(offered, proposed);
  }

 private:
  InstallerUi& shown_;
};

// How long a run waits for another run of the same product to end.
constexpr uint32_t kLockWaitMs = 5000;

class EngineRun {
 public:
  EngineRun(InstallerPlatform& platform, InstallerUi& ui, const EngineOptions& options)
      : platform_(platform), ui_(ui), options_(options) {}

  int Run() {
    if (!options_.uninstallFolder.empty()) return UninstallCopy();
    if (!options_.removeEngine.empty()) return RemoveEngineCopy();
    if (!options_.source.empty()) {
      const int code = Guarded([&] { return Install(); });
      RemoveLaunchersArchive();
      RemoveEngineWhenEnded();
      return code;
    }
    const std::string own = ParentFolder(platform_.ModulePath());
    if (platform_.Kind(JoinPath(own, kUninstallRecordName)) == PathKind::File)
      return Guarded([&] { return UninstallFirst(own); });
    return Fail("KQInstall.exe installs what a setup file carries: start the setup file instead.");
  }

  InstallLog& Log() { return log_; }

  // `detail` (the system's code and wording, say) goes to the log and the
  // debugger's output; the person is shown the message alone.
  int Fail(const std::string& message, const std::string& detail = {}) {
    LogFailure(message, detail);
    ui_.ShowError(message);
    return kExitFailed;
  }

 private:
  void LogFailure(const std::string& message, const std::string& detail) {
    const std::string logged = detail.empty() ? message : Join({message, " [", detail, "]"});
    log_.Line(Join({"failed: ", logged}));
    platform_.DebugOutput(ShownText(Join({"KQInstall: ", logged})));
  }

  // One copy of the error handling for every kind of run.
  int Guarded(FunctionRef<int()> work) {
    try {
      return work();
    } catch (const EInstallCancelled&) {
      log_.Line("cancelled");
      return kExitCancelled;
    } catch (const EInstallError& e) {
      // The log keeps the English; the person reads the run's language.
      LogFailure(e.Message(), e.Detail());
      if (!uiSpeaks_) ui_.UseLanguage(language_);
      ui_.ShowError(e.Said(language_));
      return kExitFailed;
    } catch (const Exception& e) {
      return Fail(e.Message());
    }
  }

  // Per-machine work needs administrator rights: start again elevated.
  // Returns how the elevated run ended, or nothing when this run has them.
  // `why` says what needs them (installing or removing `name`).
  std::optional<ElevatedRun> Elevate(InstallScope scope, TextId why, const std::string& name) {
    if (scope == InstallScope::User || platform_.IsElevated()) return std::nullopt;
    // Started again for the rights and still without them: asking again
    // would only repeat the same question.
    if (options_.elevated || options_.silent)
      RaiseInstallError({Say(language_, why, {{"{name}", name}}), " ",
                         language_.Text(options_.elevated ? TextId::AdminRefused
                                                          : TextId::AdminSilent)});
    log_.Line("starting again with administrator rights");
    log_.Close();
    // The elevated run speaks the language chosen here without asking again.
    EngineOptions again = options_;
    if (!chosenLanguage_.empty()) again.language = chosenLanguage_;
    // The elevated run writes its steps; this one adds how it all ended.
    const struct ReopenLog {
      InstallLog& log;
      ~ReopenLog() { log.Reopen(); }
    } reopen{log_};
    return platform_.RunElevated(ElevatedParameters(again));
  }

  // The launcher leaves its copy of block 1 (the /DATA= file) for the engine
  // and ends when the engine does: the run it started removes the copy, so
  // that setups leave nothing in the temporary folder. Only a file of the
  // launcher's own naming (KQI*.tmp) directly in the temporary folder goes,
  // whatever /DATA= names.
  void RemoveLaunchersArchive() {
    if (options_.elevated) return;
    const std::string& data = options_.data;
    const std::string name = LastPart(data);
    constexpr size_t prefix = sizeof kTempFilePrefix - 1;
    if (name.size() < prefix + 5 || !SameFileName(name.substr(0, prefix), kTempFilePrefix) ||
        !SameFileName(name.substr(name.size() - 4), ".tmp") || !IsAbsolutePath(data) ||
        !SameFileName(ParentFolder(data), platform_.TemporaryFolder()))
      return;
    if (platform_.Kind(data) == PathKind::File && !platform_.RemoveFile(data))
      log_.Line(Join({"could not remove ", data}));
  }

  // The launcher writes the engine as KQInstall.exe into the Windows folder
  // or the temporary one and deletes nothing. A running program's file
  // cannot be removed, so the run the launcher started leaves that to a copy
  // of itself that waits for it to end; an elevated restart leaves it to the
  // run that started it. Any other file (an engine started by hand from
  // elsewhere) stays.
  bool IsLaunchersEngine(const std::string& path) {
    if (!IsAbsolutePath(path) || !SameFileName(LastPart(path), "KQInstall.exe")) return false;
    const std::string folder = ParentFolder(path);
    return SameFileName(folder, platform_.TemporaryFolder()) ||
           SameFileName(folder, platform_.WindowsFolder());
  }

  void RemoveEngineWhenEnded() {
    const std::string engine = platform_.ModulePath();
    if (options_.elevated || !IsLaunchersEngine(engine)) return;
    try {
      platform_.RemoveWhenEnded(RemoveEngineParameters(engine));
    } catch (const Exception& e) {
      log_.Line(Join({"could not have ", engine, " removed: ", e.Message()}));
    }
  }

  int RemoveEngineCopy() {
    platform_.WaitForFirstProcess(options_.handoff);
    const std::string& engine = options_.removeEngine;
    if (!IsLaunchersEngine(engine)) return kExitFailed;
    // The system lets go of a program's file a moment after its process ends.
    constexpr int kTries = 50;
    for (int i = 0; i < kTries; ++i) {
      if (platform_.Kind(engine) != PathKind::File || platform_.RemoveFile(engine))
        return kExitInstalled;
      platform_.Pause(100);
    }
    return kExitFailed;
  }

  // The Uninstall key of the product's Id is another program's when no
  // install of ours is found through it: its uninstall would go and its
  // entry in the list of programs be replaced. A key of ours whose folder
  // was deleted by hand is taken over.
  void RefuseAnotherProgramsKey(const ProductDescription& product) {
    const auto values = platform_.ReadUninstallKey(product.scope, product.x64, product.id);
    if (!values) return;
    const std::string location =
        KeyInstallLocation(platform_, product.scope, product.x64, product.id);
    bool ours = false;
    for (const RegistryValue& v : *values) {
      const auto* text = std::get_if<std::string>(&v.data);
      if (v.name == "UninstallString" && text && !location.empty())
        ours = *text == UninstallCommand(location) && platform_.Kind(location) == PathKind::Missing;
    }
    if (ours) return;
    // A record of ours that the key names but cannot be used says why
    // itself: damaged, or not the one the key vouches for.
    if (!location.empty() &&
        platform_.Kind(JoinPath(location, kUninstallRecordName)) == PathKind::File)
      ReadUninstallRecord(platform_, location);
    RaiseSaidError(TextId::KeyOfAnother, {{"{id}", product.id}, {"{name}", product.name}});
  }

  // A folder that holds files (an existing folder given with /D=, another
  // program's) is installed into only when the person says so: files of the
  // same name would be replaced. An earlier install of the product's own is
  // no such folder. A silent run into the product's own folder goes on: what
  // an uninstall left there is the person's, and a deployment that installs
  // again must not stop at it.
  void CheckOthersFiles(const ProductDescription& product, const std::string& folder) {
    if (options_.overwrite || (options_.silent && options_.folder.empty()) ||
        platform_.Kind(folder) != PathKind::Folder)
      return;
    if (const auto earlier = FindEarlierInstall(platform_, product, folder, log_);
        earlier && SameFileName(earlier->folder, folder))
      return;
    const std::vector<std::string> entries = platform_.FolderEntries(folder, "");
    if (entries.empty()) return;
    const std::string text = Say(language_, TextId::OthersFiles,
                                 {{"{folder}", folder}, {"{file}", entries[0]}, {"{name}", product.name}});
    log_.Line(text);
    if (!options_.silent && ui_.ConfirmFolderWithOthersFiles(text)) {
      log_.Line("installing there all the same");
      return;
    }
    RaiseInstallError(
        {text, " ",
         language_.Text(options_.silent ? TextId::ChooseEmptySilent : TextId::ChooseEmpty)});
  }

  static std::string LockName(const std::string& id) {
    return Join({"KQInstall-", FoldFileName(id)});
  }

  // A second start of a product whose wizard is open brings that window to
  // the front and ends as cancelled, having done nothing; a silent run has
  // no window to look for and waits for the lock as before.
  void EndIfShownElsewhere(const std::string& id, const std::string& name) {
    if (!ui_.ShowOtherWindow(LockName(id))) return;
    log_.Line(Join({"the setup of ", name, " is open in another window: brought it to the front"}));
    throw EInstallCancelled();
  }

  // One run of the engine per product at a time, installing or removing it,
  // silent or not; held to the run's end. A journal of the product that a
  // run holding this finds is one a killed run left.
  std::unique_ptr<HeldLock> LockProduct(const std::string& id, const std::string& name,
                                        InstallScope scope) {
    const std::string key = LockName(id);
    const bool global = scope == InstallScope::Machine;
    std::unique_ptr<HeldLock> lock = platform_.TakeLock(key, global, 0);
    if (!lock) {
      EndIfShownElsewhere(id, name);
      lock = platform_.TakeLock(key, global, kLockWaitMs);
    }
    if (!lock) RaiseInstallError({Say(language_, TextId::AlreadyRunning, {{"{name}", name}})});
    ui_.ClaimWindow(key);
    return lock;
  }

  // Runs `read` over the setup file's archives; what the reader raises means
  // a damaged file.
  template <class Read>
  static auto Damaged(Read read) {
    try {
      return read();
    } catch (const EInstallError&) {
      throw;
    } catch (const Exception& e) {
      RaiseSetupDamaged({e.Message()});
    }
  }

  int Install() {
    if (options_.data.empty())
      RaiseInstallError(
          {"KQInstall.exe was started without the setup file's data (no /DATA=): start the setup "
           "file instead."});
    const std::unique_ptr<TStream> block1 = platform_.OpenForReading(options_.data);
    const auto productBytes =
        Damaged([&] { return ReadArchiveEntry(*block1, kProductEntryName, kLargestProductFile); });
    if (!productBytes)
      RaiseInstallError(
          {"This setup file cannot install anything: it carries no product description (",
           kProductEntryName, "). Its author has to build it with kqpack sfx --product."});
    ProductDescription product;
    try {
      product = ParseProductFile(AsText(*productBytes));
    } catch (const EProductFile& e) {
      RaiseInstallError({"The product description in the setup file is faulty: ", e.Message()});
    }
    log_.Line(Join({"product ", product.name, " ", product.version, " by ", product.publisher}));
    CheckSystem(product);
    const TaskChoice tasks = ChosenTasks(product);
    // Before asking for administrator rights: the open wizard may have them.
    EndIfShownElsewhere(product.id, product.name);
    SpeakLanguageOf(product);
    const std::string licenseEntry = LicenseEntryFor(product, language_.Info().code);
    product = InLanguage(product, language_);
    if (const auto elevated = Elevate(product.scope, TextId::NeedsAdminInstall, product.name)) {
      if (elevated->exitCode == kExitInstalled) StartHandedBack(elevated->program, product);
      return elevated->exitCode;
    }
    const std::unique_ptr<HeldLock> lock = LockProduct(product.id, product.name, product.scope);

    InstallChoices choices;
    choices.product = &product;
    choices.tasks = tasks;
    if (!licenseEntry.empty()) {
      if (const auto license =
              Damaged([&] { return ReadArchiveEntry(*block1, licenseEntry, kLargestLicense); }))
        choices.licenseText = AsText(*license);
    }
    // The author's images, for the wizard; a setup file without them shows
    // the pages without them.
    const auto readImage = [&](const std::string& file, const char* entry) {
      if (file.empty() || options_.silent) return std::string();
      const auto image =
          Damaged([&] { return ReadArchiveEntry(*block1, entry, kLargestWizardImage); });
      return image ? AsText(*image) : std::string();
    };
    choices.wizardImage = readImage(product.wizardImage, kWizardImageEntryName);
    choices.headerImage = readImage(product.headerImage, kHeaderImageEntryName);
    choices.folder = options_.folder.empty() ? ProductFolder(platform_, product)
                                             : WithBackslashes(options_.folder);
    if (RecoverInterruptedRuns(platform_, product.id, product.name, product.scope, product.x64,
                               {choices.folder}, ProductRegistryKeys(product), log_) > 0) {
      choices.notice = Say(language_, TextId::Interrupted, {{"{name}", product.name}});
      log_.Line(choices.notice);
    }
    // An earlier install is found before the first page: the wizard proposes
    // its folder and says it will be replaced.
    if (const auto earlier = FindEarlierInstall(platform_, product, choices.folder, log_)) {
      if (options_.folder.empty()) choices.folder = earlier->folder;
      choices.replacing = Say(language_, TextId::Replacing,
                              {{"{name}", earlier->name},
                               {"{version}", earlier->version},
                               {"{folder}", earlier->folder}});
      log_.Line(choices.replacing);
    } else {
      RefuseAnotherProgramsKey(product);
    }
    const std::unique_ptr<TStream> payload = OpenPayloadBlock(platform_, options_.source);
    const InstallPlan plan =
        Damaged([&] { return PlanInstall(*payload, ReadFileDigests(*block1)); });
    choices.bytesNeeded = plan.totalBytes;
    for (const PlannedFile& file : plan.files) choices.fileSizes.push_back(file.size);
    // A failed install is undone; the person may then choose again.
    for (;;) {
      if (!ui_.ConfirmInstall(choices)) throw EInstallCancelled();
      std::string folder = choices.folder;
      while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
      try {
        if (const FolderFault fault = FindInstallFolderFault(folder))
          RaiseSaidError(TextId::InstallFolderUnusable,
                         {{"{folder}", folder}, {"{why}", FolderFaultTextId(fault)}});
        CheckOthersFiles(product, folder);
        Installer(platform_, ui_, log_, InUse()).Install(product, plan, *payload, folder, choices.tasks);
        ui_.ShowFinished(product.finishText.empty()
                             ? Say(language_, TextId::Installed,
                                   {{"{name}", product.name},
                                    {"{version}", product.version},
                                    {"{folder}", folder}})
                             : product.finishText,
                         product.run.empty() ? std::string() : JoinPath(folder, product.run),
                         product.readme.empty() ? std::string() : JoinPath(folder, product.readme));
        return kExitInstalled;
      } catch (const EInstallError& e) {
        LogFailure(e.Message(), e.Detail());
        if (!ui_.InstallFailed(e.Said(language_), e.EverythingUndone())) return kExitFailed;
        log_.Line("choosing again");
      }
    }
  }

  // The tasks /TASKS= names, or the product's defaults without it. A task
  // the product does not offer is refused: a deployment that asks for it
  // must not be told that it was done.
  TaskChoice ChosenTasks(const ProductDescription& product) {
    if (!options_.tasksGiven) return DefaultTasks(product);
    TaskChoice tasks;
    std::string unknown;
    ParseTaskList(options_.tasks, tasks, unknown);  // checked with the options
    for (const std::string_view name : kTaskNames) {
      const Task task = *TaskNamed(name);
      if (tasks.Has(task) && !FindTask(product, task))
        RaiseInstallError({"/TASKS=", options_.tasks, ": the setup of ", product.name,
                           " offers no task ", name, "."});
    }
    log_.Line(Join({"tasks: ", TaskListText(tasks)}));
    return tasks;
  }

  // Until a product or record says more: /LANG=, else the person's display
  // language, else English, so that a setup file found damaged before its
  // product is read is still said in their words.
  Language FirstLanguage() const {
    std::vector<const LanguageInfo*> known;
    for (const LanguageInfo& l : KnownLanguages()) {
      if (IsAvailable(l)) known.push_back(&l);
    }
    return Language(*known[ChooseLanguage(known, options_.language,
                                          platform_.DisplayLanguage()).index]);
  }

  void Speak(const Language& language) {
    language_ = language;
    log_.Line(Join({"language ", language_.Info().code}));
    ui_.UseLanguage(language_);
    uiSpeaks_ = true;
  }

  // The install speaks the language /LANG= names, else the person's display
  // language, among those the product offers (every known one without its
  // Languages=; kqpack clears the others' texts); with none of them, the
  // person is asked when more than one is offered.
  void SpeakLanguageOf(const ProductDescription& product) {
    std::vector<const LanguageInfo*> offered;
    for (const std::string& code : product.languages) {
      if (const LanguageInfo* l = FindLanguage(code); l && IsAvailable(*l)) offered.push_back(l);
    }
    if (offered.empty()) {
      for (const LanguageInfo& l : KnownLanguages()) {
        if (IsAvailable(l)) offered.push_back(&l);
      }
    }
    const LanguageChoice choice =
        ChooseLanguage(offered, options_.language, platform_.DisplayLanguage());
    size_t index = choice.index;
    if (choice.ask && !options_.silent) {
      std::vector<Language> asked;
      for (const LanguageInfo* l : offered) asked.emplace_back(*l);
      const auto chosen = ui_.ChooseLanguage(asked, choice.index);
      if (!chosen) throw EInstallCancelled();
      index = std::min(*chosen, offered.size() - 1);
      // An elevated run would ask again.
      chosenLanguage_ = offered[index]->code;
    }
    Speak(Language(*offered[index]));
  }

  // The uninstaller speaks the language of the install (English for a
  // record that names none), or the one /LANG= names.
  void SpeakLanguageOf(const UninstallRecord& record) {
    const LanguageInfo* spoken = FindLanguage(options_.language);
    if (!spoken || !IsAvailable(*spoken)) spoken = FindLanguage(record.language);
    Speak(spoken && IsAvailable(*spoken) ? Language(*spoken) : English());
  }

  // A product this Windows cannot run is refused before anything is done.
  void CheckSystem(const ProductDescription& product) {
    if (product.x64 && !platform_.Is64BitWindows())
      RaiseSaidError(TextId::Needs64Bit, {{"{name}", product.name}});
    if (product.minWindows == WindowsVersion{}) return;
    const WindowsVersion have = platform_.SystemVersion();
    const auto text = [](const WindowsVersion& v) {
      return Join({std::to_string(v.major), ".", std::to_string(v.minor)});
    };
    if (have < product.minWindows)
      RaiseSaidError(TextId::NeedsWindows, {{"{name}", product.name},
                                            {"{needed}", text(product.minWindows)},
                                            {"{have}", text(have)}});
  }

  // The files the elevated run handed back, one a line: each started here,
  // with the rights of the person who started the setup, when it is the
  // product's own (its Run= or Readme= file, in whichever folder the person
  // chose).
  void StartHandedBack(const std::string& programs, const ProductDescription& product) {
    ForEachLine(programs, [&](std::string_view program) {
      if (program.empty()) return;
      const auto isProducts = [&](const std::string& file) {
        const size_t folderEnd = program.size() - std::min(program.size(), file.size() + 1);
        return !file.empty() && folderEnd != 0 && IsAbsolutePath(program) &&
               SameFileName(program.substr(folderEnd), Join({"\\", file}));
      };
      if (!isProducts(product.run) && !isProducts(product.readme)) {
        log_.Line(Join({"not starting ", program, ": it is not a file of ", product.name}));
        return;
      }
      log_.Line(Join({"starting ", program}));
      platform_.StartProgram(std::string(program));
    });
  }

  int UninstallFirst(const std::string& folder) {
    const UninstallRecord record = ReadUninstallRecord(platform_, folder);
    SpeakLanguageOf(record);
    EndIfShownElsewhere(record.id, record.name);
    if (const auto elevated = Elevate(record.scope, TextId::NeedsAdminRemove, record.name))
      return elevated->exitCode;
    log_.Line("handing over to a copy in the temporary folder");
    log_.Close();
    return platform_.RunUninstallerCopy(UninstallCopyParameters(options_, folder));
  }

  int UninstallCopy() {
    std::optional<UninstallRecord> record;
    std::unique_ptr<HeldLock> lock;
    const int code = Guarded([&] {
      const std::string& folder = options_.uninstallFolder;
      Uninstaller uninstaller(platform_, ui_, log_);
      const auto read = [&] {
        record = ReadUninstallRecord(platform_, folder);
        uninstaller.UseOwnFolder(*record, folder);
      };
      read();
      SpeakLanguageOf(*record);
      lock = LockProduct(record->id, record->name, record->scope);
      if (RecoverInterruptedRuns(platform_, record->id, record->name, record->scope, record->x64,
                                 {folder}, RecordRegistryKeys(*record), log_) > 0) {
        // The record is the one the rollback brought back, or none when the
        // setup was the first.
        if (platform_.Kind(JoinPath(folder, kUninstallRecordName)) != PathKind::File) {
          ui_.ShowFinished(Say(language_, TextId::Removed, {{"{name}", record->name}}), {}, {});
          return kExitInstalled;
        }
        read();
      }
      if (!ui_.ConfirmUninstall(record->name)) throw EInstallCancelled();
      std::vector<std::string> files;
      for (const std::string& f : record->files) files.push_back(JoinPath(folder, f));
      SettleFilesInUse(platform_, ui_, log_, files, InUse(), true);
      const RemovalOutcome outcome = uninstaller.RemoveProduct(*record, language_);
      if (!outcome.stayed.empty())
        RaiseSaidError(TextId::FilesStayed,
                       {{"{name}", record->name}, {"{files}", NameList(outcome.stayed)}});
      if (!outcome.atRestart.empty()) {
        const std::string text = Say(language_, TextId::RemovedAtRestart,
                                     {{"{name}", record->name},
                                      {"{files}", NameList(outcome.atRestart)}});
        log_.Line(text);
        ui_.ShowFinished(text, {}, {});
        return kExitInstalled;
      }
      ui_.ShowFinished(Say(language_, TextId::Removed, {{"{name}", record->name}}), {}, {});
      return kExitInstalled;
    });
    platform_.HandBackResult(options_.handoff, code);
    if (code == kExitInstalled) Uninstaller(platform_, ui_, log_).RemoveUninstaller(*record);
    return code;
  }

  InUsePolicy InUse() const { return InUsePolicyFor(options_.silent, options_.closeApps); }

  InstallerPlatform& platform_;
  InstallerUi& ui_;
  const EngineOptions& options_;
  InstallLog log_;
  Language language_{FirstLanguage()};
  bool uiSpeaks_ = false;       // the windows were told the language
  std::string chosenLanguage_;  // the install's choice, for an elevated run
};

}  // namespace

void StartChosenProgram(InstallerPlatform& platform, const std::string& arguments,
                        const std::string& program) {
  if (program.empty()) return;
  EngineOptions options;
  try {
    options = ParseEngineOptions(arguments, {});
  } catch (const EOptionError&) {
    return;  // no run got this far
  }
  if (options.elevated) {
    platform.HandProgramBack(options.handoff, program);
    return;
  }
  ForEachLine(program, [&](std::string_view file) {
    if (!file.empty()) platform.StartProgram(std::string(file));
  });
}

int RunEngine(InstallerPlatform& platform, InstallerUi& ui, const std::string& arguments,
              const std::string& environment) {
  SilentUi silentUi;
  ShownTextUi shownTextUi(ui);
  InstallerUi& silent = silentUi;
  InstallerUi& shown = shownTextUi;
  EngineOptions options;
  try {
    options = ParseEngineOptions(arguments, environment);
  } catch (const EOptionError& e) {
    // Whether to show a window is unknown yet; a silent run must not hang on one.
    EngineOptions none;
    return EngineRun(platform, AsksForSilence(arguments, environment) ? silent : shown, none)
        .Fail(e.Message());
  }
  EngineRun run(platform, options.silent ? silent : shown, options);
  if (!options.logFile.empty()) {
    try {
      // A run started by another one goes on with its log.
      run.Log().Open(platform, options.logFile,
                     options.elevated || !options.uninstallFolder.empty());
    } catch (const Exception& e) {
      const auto* system = dynamic_cast<const EInstallError*>(&e);
      return run.Fail(Join({"The log file ", options.logFile,
                            " cannot be used, so nothing was done. ", e.Message()}),
                      system ? system->Detail() : std::string());
    }
  }
  run.Log().Line(Join({"KQInstall ", arguments}));
  if (!environment.empty() && !ContinuesAnotherRun(arguments))
    run.Log().Line(Join({kOptionsVariable, "=", environment}));
  run.Log().Line(Join({"running ", platform.ModulePath()}));
  // setup.exe passes no exit code on: the log's last line tells it.
  const int code = run.Run();
  run.Log().Line(Join({"exit code ", std::to_string(code)}));
  return code;
}

}  // namespace kq
