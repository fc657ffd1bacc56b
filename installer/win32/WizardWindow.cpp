#include "installer/win32/WizardWindow.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <array>

#include "archive/LicenseText.h"
#include "installer/text/Text.h"
#include "installer/ui/FolderSpace.h"
#include "installer/ui/PageTexts.h"
#include "installer/win32/DriveSpace.h"
#include "installer/win32/FolderPicker.h"
#include "installer/win32/WideText.h"
#include "installer/win32/res/WizardIds.h"

namespace kq {
namespace {

constexpr int kProgressSteps = 1000;
// The Install Folder page's check boxes, one for each task of the product.
constexpr int kTaskBoxes[] = {IDC_TASK_FIRST, IDC_TASK_SECOND};
constexpr UINT_PTR kFolderCheckTimer = 1;
constexpr UINT kTypingPauseMs = 300;

// The direction of a text's first letter, as Windows classes it (the way a
// paragraph's direction is found); nothing for a text without letters (a
// version number).
std::optional<bool> ReadsRightToLeft(const std::wstring& text) {
  std::vector<WORD> types(text.size());
  if (text.empty() ||
      !GetStringTypeW(CT_CTYPE2, text.c_str(), static_cast<int>(text.size()), types.data()))
    return std::nullopt;
  for (const WORD type : types) {
    if (type == C2_RIGHTTOLEFT) return true;
    if (type == C2_LEFTTORIGHT) return false;
  }
  return std::nullopt;
}

// The license text keeps the reader's place when it gets the focus (no
// "select all"), and leaves Tab, Enter and Esc to the dialog: they move
// around the controls, press Next and Cancel as everywhere else.
LRESULT CALLBACK LicenseTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR id, DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(window, message, wParam, lParam) & ~DLGC_HASSETSEL;
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key && key->message == WM_KEYDOWN &&
        (key->wParam == VK_TAB || key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
      code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    return code;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, LicenseTextProc, id);
  return DefSubclassProc(window, message, wParam, lParam);
}

// The size of this program, which the install copies as its uninstaller.
uint64_t OwnImageSize() {
  std::wstring path(32768, L'\0');  // the longest path Windows has
  path.resize(GetModuleFileNameW(nullptr, path.data(), 32768));
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

WizardWindow* OwnerOf(HWND dialog) {
  return reinterpret_cast<WizardWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void Show(HWND control, bool visible) {
  ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

// The dialog that names the programs holding the files: its question and
// title.
struct InUseDialog {
  const ProgramsInUseQuestion& question;
  const std::string& title;
};

INT_PTR CALLBACK InUseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto& shown = *reinterpret_cast<const InUseDialog*>(lParam);
    const bool uninstalling = shown.question.uninstalling;
    SetWindowTextW(dialog, Widen(shown.title).c_str());
    SetDlgItemTextW(dialog, IDC_IN_USE_TEXT, Widen(InUseText(uninstalling)).c_str());
    SetDlgItemTextW(dialog, IDC_IN_USE_HINT, Widen(InUseHint(uninstalling)).c_str());
    for (const std::string& program : shown.question.programs)
      SendDlgItemMessageW(dialog, IDC_IN_USE_LIST, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(Widen(program).c_str()));
    // The focus on the answer that Enter gives, not on the list.
    SetFocus(GetDlgItem(dialog, IDC_CLOSE_PROGRAMS));
    return FALSE;
  }
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id == IDC_CLOSE_PROGRAMS || id == IDRETRY || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

WizardWindow::WizardWindow(HINSTANCE instance, HICON icon, HICON smallIcon)
    : icon_(icon), smallIcon_(smallIcon), instance_(instance) {
  frame_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FRAME), nullptr, FrameProc,
                              reinterpret_cast<LPARAM>(this));
  if (frame_) CreatePages(instance);
}

WizardWindow::~WizardWindow() {
  if (frame_) DestroyWindow(frame_);
  if (headingFont_) DeleteObject(headingFont_);
}

void WizardWindow::CreatePages(HINSTANCE instance) {
  static constexpr int kTemplates[kPageCount] = {IDD_WELCOME,  IDD_LICENSE,  IDD_FOLDER,
                                                 IDD_PROGRESS, IDD_FINISHED, IDD_UNINSTALL};
  RECT area;
  GetWindowRect(GetDlgItem(frame_, IDC_PAGE_AREA), &area);
  MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&area), 2);

  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(frame_, WM_GETFONT, 0, 0)), sizeof font, &font);
  font.lfWeight = FW_BOLD;
  font.lfHeight = font.lfHeight * 5 / 4;
  headingFont_ = CreateFontIndirectW(&font);

  const HICON pageIcon =
      icon_ ? icon_ : LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  for (int i = 0; i < kPageCount; ++i) {
    pages_[i] = CreateDialogParamW(instance, MAKEINTRESOURCEW(kTemplates[i]), frame_, PageProc,
                                   reinterpret_cast<LPARAM>(this));
    // First in the frame's tab order, before the buttons below.
    SetWindowPos(pages_[i], HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    SendDlgItemMessageW(pages_[i], IDC_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(headingFont_),
                        FALSE);
    SendDlgItemMessageW(pages_[i], IDC_PRODUCT_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(pageIcon), 0);
  }
  SendMessageW(Item(kProgress, IDC_PROGRESS_BAR), PBM_SETRANGE32, 0, kProgressSteps);
  SendMessageW(Item(kFolder, IDC_FOLDER_EDIT), EM_LIMITTEXT, 32000, 0);
  SetWindowSubclass(Item(kLicense, IDC_LICENSE_TEXT), LicenseTextProc, 0, 0);
  if (icon_) SendMessageW(frame_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  if (smallIcon_)
    SendMessageW(frame_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

INT_PTR CALLBACK WizardWindow::FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<WizardWindow*>(lParam)->frame_ = window;
    return TRUE;
  }
  WizardWindow* self = OwnerOf(window);
  return self ? self->OnFrameMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CALLBACK WizardWindow::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return FALSE;
  }
  if (message == WM_COMMAND) {
    if (WizardWindow* self = OwnerOf(window)) self->OnCommand(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR WizardWindow::OnFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      OnCancel();
      return TRUE;
    case kMsgConfirmInstall:
      OnConfirmInstall(*reinterpret_cast<InstallChoices*>(lParam));
      return TRUE;
    case kMsgConfirmUninstall:
      OnConfirmUninstall(*reinterpret_cast<const std::string*>(lParam));
      return TRUE;
    case kMsgProgress:
      OnProgress();
      return TRUE;
    case kMsgError:
      OnError(*reinterpret_cast<const std::string*>(lParam));
      return TRUE;
    case kMsgFinished:
      OnFinished();
      return TRUE;
    case kMsgWorkDone:
      OnWorkDone(static_cast<int>(wParam));
      return TRUE;
    case kMsgConfirmOthersFiles:
      channel_->Answer(
          Ask(Join({*reinterpret_cast<const std::string*>(lParam), "\n\n",
                    language_.Text(TextId::InstallAnyway)})) == IDYES);
      return TRUE;
    case kMsgUseLanguage:
      OnUseLanguage(*reinterpret_cast<const Language*>(lParam));
      return TRUE;
    case kMsgChooseLanguage:
      OnChooseLanguage(*reinterpret_cast<LanguageQuestion*>(lParam));
      return TRUE;
    case kMsgProgramsInUse:
      channel_->AnswerInUse(
          AskAboutProgramsInUse(*reinterpret_cast<const ProgramsInUseQuestion*>(lParam)));
      return TRUE;
    case kMsgInstallFailed:
      OnInstallFailed(*reinterpret_cast<const std::string*>(lParam), wParam != 0);
      return TRUE;
    case WM_TIMER:
      if (wParam == kFolderCheckTimer) CheckFolder();
      return TRUE;
    default:
      return FALSE;
  }
}

int WizardWindow::RunMessages() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(frame_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exitCode_;
}

void WizardWindow::OnCommand(int id, int code) {
  switch (id) {
    case IDC_NEXT:
      if (code == BN_CLICKED) OnNext();
      break;
    case IDC_BACK:
      if (code == BN_CLICKED) OnBack();
      break;
    case IDCANCEL:
      OnCancel();
      break;
    case IDC_ACCEPT:
    case IDC_DECLINE:
      if (code == BN_CLICKED) {
        flow_.SetLicenseAccepted(IsDlgButtonChecked(Page(kLicense), IDC_ACCEPT) == BST_CHECKED);
        UpdateButtons();
      }
      break;
    case IDC_FOLDER_EDIT:
      if (code == EN_CHANGE) {
        folderCheckDue_ = true;
        SetTimer(frame_, kFolderCheckTimer, kTypingPauseMs, nullptr);
      }
      break;
    case IDC_BROWSE:
      if (code == BN_CLICKED) BrowseForFolder();
      break;
    case IDC_SHOW_DETAILS:
      if (code == BN_CLICKED) ShowDetails(true);
      break;
    default:
      break;
  }
}

// The worker's questions.

// The words of the pages' own labels and buttons in the language; the
// wizard mirrored for a language written right to left.
void WizardWindow::OnUseLanguage(const Language& language) {
  language_ = language;
  static constexpr struct {
    PageTemplate page;
    int control;
    TextId text;
  } kLabels[] = {
      {kWelcome, IDC_PRODUCT_LABEL, TextId::ProductLabel},
      {kWelcome, IDC_VERSION_LABEL, TextId::VersionLabel},
      {kWelcome, IDC_PUBLISHER_LABEL, TextId::PublisherLabel},
      {kWelcome, IDC_PRODUCT_URL_LABEL, TextId::WebSiteLabel},
      {kWelcome, IDC_WELCOME_HINT, TextId::WelcomeHint},
      {kLicense, IDC_HEADING, TextId::LicenseHeading},
      {kLicense, IDC_LICENSE_LABEL, TextId::LicenseLabel},
      {kLicense, IDC_ACCEPT, TextId::Accept},
      {kLicense, IDC_DECLINE, TextId::Decline},
      {kFolder, IDC_HEADING, TextId::FolderHeading},
      {kFolder, IDC_FOLDER_LABEL, TextId::FolderLabel},
      {kFolder, IDC_BROWSE, TextId::Browse},
      {kProgress, IDC_SHOW_DETAILS, TextId::ShowDetails},
      {kUninstall, IDC_UNINSTALL_HINT, TextId::UninstallHint},
  };
  for (const auto& label : kLabels) SetText(Item(label.page, label.control), label.text);
  SetText(GetDlgItem(frame_, IDC_BACK), TextId::Back);
  SetText(GetDlgItem(frame_, IDCANCEL), TextId::Cancel);
  FitFrameButtons();
  // Mirrored once every control has its place and size.
  if (language_.Info().rightToLeft && !mirrored_) MirrorForRightToLeft();
  for (auto& layout : layouts_) layout.reset();
}

// The frame's buttons as wide as the longest word they may show in this
// language needs (Japanese "インストール(&I)" does not fit the template's
// width).
void WizardWindow::FitFrameButtons() {
  // The right-to-left table's words fit the template's buttons, which the
  // mirrored layout keeps. (Measured under Wine without a font that has
  // their script, they come out as wide as the row allows.)
  if (language_.Info().rightToLeft) return;
  const std::array<HWND, 3> row = {GetDlgItem(frame_, IDC_BACK), GetDlgItem(frame_, IDC_NEXT),
                                   GetDlgItem(frame_, IDCANCEL)};
  std::vector<std::wstring> words;
  for (const TextId id : {TextId::Back, TextId::Next, TextId::Install, TextId::Uninstall,
                          TextId::Close, TextId::Cancel})
    words.push_back(Widen(language_.Text(id)));
  FitButtonRow(frame_, row, words);
}

// Right to left: the frame and every page mirrored (each control keeps its
// distance from the page's other side), the texts read right to left. The
// folder box keeps paths left to right.
void WizardWindow::MirrorForRightToLeft() {
  mirrored_ = true;
  // Every control's place as it is, all taken before any window turns: the
  // same numbers then count from its parent's right edge.
  struct Place {
    HWND control;
    RECT rect;
  };
  std::vector<HWND> parents{frame_};
  parents.insert(parents.end(), pages_.begin(), pages_.end());
  std::vector<Place> places;
  for (const HWND parent : parents) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT rect;
      GetWindowRect(c, &rect);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
      places.push_back({c, rect});
    }
  }
  for (const HWND parent : parents)
    SetWindowLongPtrW(parent, GWL_EXSTYLE,
                      GetWindowLongPtrW(parent, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  for (const Place& p : places) {
    SetWindowPos(p.control, nullptr, p.rect.left, p.rect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetDlgCtrlID(p.control) == IDC_FOLDER_EDIT) continue;
    SetWindowLongPtrW(p.control, GWL_EXSTYLE,
                      GetWindowLongPtrW(p.control, GWL_EXSTYLE) | WS_EX_LAYOUTRTL |
                          WS_EX_RTLREADING);
    InvalidateRect(p.control, nullptr, TRUE);
  }
  SetWindowPos(frame_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

namespace {

struct ChooserState {
  LanguageQuestion* question;
  const Language* proposed;
  HICON icon;
};

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto& state = *reinterpret_cast<const ChooserState*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const Language& words = *state.proposed;
    SetWindowTextW(dialog, Widen(words.Text(TextId::ChooserTitle)).c_str());
    SetDlgItemTextW(dialog, IDC_LANGUAGE_TEXT, Widen(words.Text(TextId::ChooserText)).c_str());
    SetDlgItemTextW(dialog, IDOK, Widen(words.Text(TextId::Ok)).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, Widen(words.Text(TextId::Cancel)).c_str());
    SendDlgItemMessageW(dialog, IDC_PRODUCT_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(state.icon), 0);
    const HWND list = GetDlgItem(dialog, IDC_LANGUAGE_LIST);
    for (const Language& language : state.question->offered)
      SendMessageW(list, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Widen(language.Info().name).c_str()));
    SendMessageW(list, CB_SETCURSEL, state.question->proposed, 0);
    SetForegroundWindow(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    auto& state = *reinterpret_cast<ChooserState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    const LRESULT index = SendDlgItemMessageW(dialog, IDC_LANGUAGE_LIST, CB_GETCURSEL, 0, 0);
    if (LOWORD(wParam) == IDOK && index >= 0) state.question->chosen = static_cast<size_t>(index);
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The small chooser before the first page, in the proposed language's words.
void WizardWindow::OnChooseLanguage(LanguageQuestion& question) {
  ChooserState state{&question, &question.offered[question.proposed],
                     icon_ ? icon_ : LoadIconW(nullptr, MAKEINTRESOURCEW(32512))};
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_LANGUAGE), nullptr, ChooserProc,
                  reinterpret_cast<LPARAM>(&state));
}

void WizardWindow::OnConfirmInstall(InstallChoices& choices) {
  const ProductDescription& product = *choices.product;
  choices_ = &choices;
  asked_ = true;
  if (!fileSizes_.empty()) {
    // Back after a failed install: the pages keep what the person chose.
    CheckFolder();
    return;
  }
  flow_ = WizardFlow::ForInstall(!choices.licenseText.empty());
  fileSizes_ = choices.fileSizes;
  fileSizes_.push_back(OwnImageSize());
  productName_ = product.name;
  productLabel_ = ProductLabel(product);
  titleBase_ = Say(language_, TextId::SetupTitle, {{"{product}", productLabel_}});

  if (!choices.wizardImage.empty()) {
    RECT area;
    GetClientRect(Page(kWelcome), &area);
    // At most two fifths of the page's width, its whole height.
    sidePicture_ = Picture::Decode(choices.wizardImage, {area.right * 2 / 5, area.bottom},
                                   GetSysColor(COLOR_3DFACE));
    if (sidePicture_.Handle()) {
      PlaceSideImage(kWelcome);
      PlaceSideImage(kFinished);
    }
  }
  if (!choices.headerImage.empty()) {
    RECT box{0, 0, 100, 35};  // 150x57 pixels at 96 DPI
    MapDialogRect(Page(kLicense), &box);
    headerPicture_ = Picture::Decode(choices.headerImage, {box.right, box.bottom},
                                     GetSysColor(COLOR_3DFACE));
    if (headerPicture_.Handle()) {
      for (const PageTemplate page : {kLicense, kFolder, kProgress}) PlaceHeaderImage(page);
    }
  }

  SetText(Item(kWelcome, IDC_HEADING),
          Say(language_, TextId::WelcomeHeading, {{"{name}", productName_}}));
  SetAuthorText(Item(kWelcome, IDC_WELCOME_TEXT),
                WithNote(WelcomeText(product, language_), choices.notice));
  SetAuthorText(Item(kWelcome, IDC_PRODUCT_NAME), product.name);
  SetAuthorText(Item(kWelcome, IDC_PRODUCT_VERSION), product.version);
  SetAuthorText(Item(kWelcome, IDC_PRODUCT_PUBLISHER), product.publisher);
  SetAuthorText(Item(kWelcome, IDC_PRODUCT_URL), product.url);
  Show(Item(kWelcome, IDC_PRODUCT_URL_LABEL), !product.url.empty());
  Show(Item(kWelcome, IDC_PRODUCT_URL), !product.url.empty());

  SetText(Item(kLicense, IDC_LICENSE_INTRO), LicenseIntro(product, language_));
  if (!choices.licenseText.empty()) ShowLicense(choices.licenseText);
  CheckRadioButton(Page(kLicense), IDC_ACCEPT, IDC_DECLINE, IDC_DECLINE);

  SetText(Item(kFolder, IDC_FOLDER_INTRO),
          WithNote(FolderIntro(product, language_), choices.replacing));
  SetText(Item(kFolder, IDC_FOLDER_EDIT), choices.folder);
  ShowTasks(product, choices.tasks);
  CheckFolder();
  Reveal();
}

void WizardWindow::ShowLicense(const std::string& text) {
  // A license in a left-to-right language (and RTF, whose paragraphs say
  // their own direction) is shown as it is written, in a box that is not
  // mirrored: a mirrored one reads it right to left, the full stops at the
  // starts of its lines.
  const bool asWritten =
      mirrored_ && (IsRichText(text) || !ReadsRightToLeft(Widen(text)).value_or(true));
  // RTF is shown formatted by the system's Rich Edit control, plain text in
  // it too; without the control the plain box shows the text (RTF as code).
  const HWND page = Page(kLicense);
  HWND box = Item(kLicense, IDC_LICENSE_TEXT);
  if (!richEdit_) richEdit_ = LoadSystemLibrary(L"msftedit.dll");
  if (richEdit_) {
    RECT place;
    GetWindowRect(box, &place);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
    const HWND before = GetWindow(box, GW_HWNDPREV);
    const LONG_PTR pageStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
    if (asWritten) SetWindowLongPtrW(page, GWL_EXSTYLE, pageStyle | WS_EX_NOINHERITLAYOUT);
    const HWND rich = CreateWindowExW(
        WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, place.left,
        place.top, place.right - place.left, place.bottom - place.top, page,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LICENSE_TEXT)), nullptr, nullptr);
    SetWindowLongPtrW(page, GWL_EXSTYLE, pageStyle);
    if (rich) {
      DestroyWindow(box);
      box = rich;
      // Where the plain box was in the tab order.
      SetWindowPos(box, before ? before : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SendMessageW(box, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), FALSE);
      SetWindowSubclass(box, LicenseTextProc, 0, 0);
    }
  }
  if (IsRichText(text)) {
    SETTEXTEX how{ST_DEFAULT, CP_ACP};
    SendMessageW(box, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    SetText(box, WithWindowsLineEnds(text));
  }
  if (asWritten) {
    // The plain box, mirrored with the page, reads left to right again.
    SetWindowLongPtrW(box, GWL_EXSTYLE, GetWindowLongPtrW(box, GWL_EXSTYLE) & ~WS_EX_RTLREADING);
  } else if (mirrored_) {
    // Read right to left, from the right margin.
    SendMessageW(box, EM_SETSEL, 0, -1);
    PARAFORMAT2 format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_RTLPARA;
    format.wEffects = PFE_RTLPARA;
    SendMessageW(box, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
  }
  // The reader starts at the top, with nothing selected.
  SendMessageW(box, EM_SETSEL, 0, 0);
  SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
}

namespace {

RECT PlaceOnPage(HWND page, HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void MoveControl(HWND control, const RECT& place) {
  SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// A check box for each of the product's tasks, with the author's label
// (its "&" marks the access key) and its default; the boxes it does not
// need go, and what lay below them moves up into their place.
void WizardWindow::ShowTasks(const ProductDescription& product, const TaskChoice& tasks) {
  const HWND page = Page(kFolder);
  taskBoxes_ = 0;
  for (const TaskSpec& task : product.tasks) {
    if (taskBoxes_ == std::size(kTaskBoxes)) break;
    const int box = kTaskBoxes[taskBoxes_];
    SetAuthorText(Item(kFolder, box), task.label);
    CheckDlgButton(page, box, tasks.Has(task.task) ? BST_CHECKED : BST_UNCHECKED);
    boxTasks_[taskBoxes_++] = task.task;
  }
  if (taskBoxes_ == std::size(kTaskBoxes)) return;
  const int firstUnused = PlaceOnPage(page, Item(kFolder, kTaskBoxes[taskBoxes_])).top;
  const int up = PlaceOnPage(page, Item(kFolder, IDC_SPACE_NEEDED)).top - firstUnused;
  for (size_t i = taskBoxes_; i < std::size(kTaskBoxes); ++i)
    DestroyWindow(Item(kFolder, kTaskBoxes[i]));
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT place = PlaceOnPage(page, c);
    if (place.top < firstUnused) continue;
    OffsetRect(&place, 0, -up);
    MoveControl(c, place);
  }
  layouts_[kFolder].reset();
}

// `tasks` with those the check boxes stand for as the person left them.
TaskChoice WizardWindow::ChosenTasks(TaskChoice tasks) const {
  for (size_t i = 0; i < taskBoxes_; ++i)
    tasks.Set(boxTasks_[i], IsDlgButtonChecked(Page(kFolder), kTaskBoxes[i]) == BST_CHECKED);
  return tasks;
}

void WizardWindow::AddPicture(PageTemplate which, const Picture& picture, int left, int top) {
  const HWND control =
      CreateWindowExW(0, L"Static", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP, left, top,
                      picture.Size().cx, picture.Size().cy, Page(which), nullptr, nullptr, nullptr);
  SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.Handle()));
  // The page's controls are measured again from where they are now.
  layouts_[which].reset();
}

// The side image at the page's left; the product icon gives way to it and
// the texts move right of it, those that reach the page's right margin
// keeping their right edges.
void WizardWindow::PlaceSideImage(PageTemplate which) {
  const HWND page = Page(which);
  RECT area;
  GetClientRect(page, &area);
  RECT columns{14, 0, 44, 0};  // the template's margin and text column
  MapDialogRect(page, &columns);
  const int shift = std::max<int>(0, sidePicture_.Size().cx + columns.left - columns.right);
  const LONG rightMargin = area.right - columns.left;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == IDC_PRODUCT_ICON) {
      ShowWindow(c, SW_HIDE);
      continue;
    }
    RECT place = PlaceOnPage(page, c);
    place.left += shift;
    place.right = std::min(place.right + shift, std::max(place.right, rightMargin));
    MoveControl(c, place);
  }
  AddPicture(which, sidePicture_, 0, 0);
}

// The header image at the page's top right; what would lie under it ends
// before it.
void WizardWindow::PlaceHeaderImage(PageTemplate which) {
  const HWND page = Page(which);
  RECT area;
  GetClientRect(page, &area);
  RECT margin{0, 0, 7, 4};
  MapDialogRect(page, &margin);
  const SIZE size = headerPicture_.Size();
  const int left = area.right - size.cx;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT place = PlaceOnPage(page, c);
    if (place.top >= size.cy + margin.bottom || place.right <= left - margin.right) continue;
    place.right = left - margin.right;
    MoveControl(c, place);
  }
  AddPicture(which, headerPicture_, left, 0);
}

void WizardWindow::OnConfirmUninstall(const std::string& productName) {
  asked_ = true;
  flow_ = WizardFlow::ForUninstall();
  productName_ = productName;
  productLabel_ = productName;
  titleBase_ = Say(language_, TextId::UninstallTitle, {{"{product}", productName}});
  SetText(Item(kUninstall, IDC_HEADING),
          Say(language_, TextId::UninstallHeading, {{"{name}", productName}}));
  SetText(Item(kUninstall, IDC_UNINSTALL_TEXT), UninstallText(productName, language_));
  SetText(Item(kProgress, IDC_HEADING), TextId::UninstallingHeading);
  SetText(Item(kProgress, IDC_STATUS),
          Say(language_, TextId::UninstallingStatus, {{"{name}", productName}}));
  Reveal();
}

void WizardWindow::Reveal() {
  ShowCurrentPage();
  if (!shown_) {
    shown_ = true;
    ShowWindow(frame_, SW_SHOWNORMAL);
    SetForegroundWindow(frame_);
  }
}

void WizardWindow::OnProgress() {
  std::vector<std::string> items;
  const ProgressReport report = channel_->TakeProgress(items);
  if (report.stage == WorkStage::RollingBack && !flow_.Undoing()) {
    flow_.CancelConfirmed();
    ShowUndoing();
  }
  const uint64_t total = report.total ? report.total : 1;
  const uint64_t done = report.done < total ? report.done : total;
  SendMessageW(Item(kProgress, IDC_PROGRESS_BAR), PBM_SETPOS,
               static_cast<WPARAM>(done * kProgressSteps / total), 0);
  if (report.item != currentItem_) {
    currentItem_ = report.item;
    SetText(Item(kProgress, IDC_CURRENT_FILE), currentItem_);
  }
  if (!items.empty()) {
    // The details name every file, the last in view, drawn once for the
    // lot and at once: the reports keep the queue busy, and a list left to
    // wait for its paint would fall behind.
    const HWND details = Item(kProgress, IDC_DETAILS);
    SendMessageW(details, WM_SETREDRAW, FALSE, 0);
    LRESULT line = -1;
    for (const std::string& item : items)
      line = SendMessageW(details, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    if (line >= 0) SendMessageW(details, LB_SETTOPINDEX, static_cast<WPARAM>(line), 0);
    SendMessageW(details, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(details, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  }
}

void WizardWindow::OnInstallFailed(const std::string& text, bool everythingUndone) {
  asked_ = true;
  flow_.WorkFailed();
  KillTimer(frame_, kFolderCheckTimer);
  SetText(Item(kProgress, IDC_HEADING),
          Say(language_, TextId::FailedHeading, {{"{name}", productName_}}));
  SetText(Item(kProgress, IDC_STATUS), FailureText(text, everythingUndone, language_));
  SetText(Item(kProgress, IDC_CURRENT_FILE), "");
  Show(Item(kProgress, IDC_PROGRESS_BAR), false);
  Show(Item(kProgress, IDC_SHOW_DETAILS), false);
  ShowCurrentPage();
}

void WizardWindow::OnError(const std::string& text) {
  MessageBoxW(shown_ ? frame_ : nullptr, Widen(text).c_str(), Widen(titleBase_).c_str(),
              MB_OK | MB_ICONERROR | (shown_ ? 0 : MB_SETFOREGROUND) |
                  (mirrored_ ? MB_RTLREADING | MB_RIGHT : 0));
}

void WizardWindow::OnFinished() {
  const WizardChannel::FinishedText finished = channel_->Finished();
  const bool uninstall = flow_.Page() == WizardPage::Uninstalling;
  flow_.WorkFinished();
  runPath_ = finished.runPath;
  SetText(Item(kFinished, IDC_HEADING),
          uninstall ? std::string(language_.Text(TextId::UninstallDoneHeading))
                    : Say(language_, TextId::FinishedHeading, {{"{name}", productName_}}));
  SetAuthorText(Item(kFinished, IDC_FINISHED_TEXT), WithWindowsLineEnds(finished.text));
  SetText(Item(kFinished, IDC_RUN), RunLabel(productName_, language_));
  CheckDlgButton(Page(kFinished), IDC_RUN, BST_UNCHECKED);
  Show(Item(kFinished, IDC_RUN), !runPath_.empty());
  readmePath_ = finished.readmePath;
  SetText(Item(kFinished, IDC_README), ReadmeLabel(productName_, language_));
  CheckDlgButton(Page(kFinished), IDC_README, BST_UNCHECKED);
  Show(Item(kFinished, IDC_README), !readmePath_.empty());
  SetText(Item(kFinished, IDC_FINISHED_HINT),
          uninstall ? TextId::UninstallDoneHint : TextId::FinishedHint);
  if (shown_) ShowCurrentPage();
}

void WizardWindow::OnWorkDone(int exitCode) {
  workDone_ = true;
  exitCode_ = exitCode;
  QuitWhenDone();
}

void WizardWindow::QuitWhenDone() {
  const bool lastPage =
      flow_.Page() == WizardPage::Finished || flow_.Page() == WizardPage::UninstallDone;
  // On the last page the window waits for Close; after a cancel or a failure
  // (whose message box has been answered) it goes at once.
  if (workDone_ && (closed_ || !shown_ || !lastPage)) {
    ShowWindow(frame_, SW_HIDE);
    PostQuitMessage(exitCode_);
  }
}

// The person's moves.

void WizardWindow::OnNext() {
  const WizardPage before = flow_.Page();
  if (before == WizardPage::Finished || before == WizardPage::UninstallDone) {
    Close();
    return;
  }
  if (before == WizardPage::Folder) {
    // Not before the engine asks again after a failure, nor with a folder
    // that was not checked since the last key.
    if (!asked_ || !choices_) return;
    if (folderCheckDue_) CheckFolder();
  }
  if (!flow_.Next()) return;
  const WizardPage after = flow_.Page();
  if (after == WizardPage::Installing && asked_ && choices_) {
    choices_->folder = TextOf(Item(kFolder, IDC_FOLDER_EDIT));
    choices_->tasks = ChosenTasks(choices_->tasks);
    choices_ = nullptr;
    asked_ = false;
    StartInstallingPage();
    ShowCurrentPage();
    channel_->Answer(true);
    return;
  }
  if (after == WizardPage::Uninstalling && asked_) {
    asked_ = false;
    ShowCurrentPage();
    channel_->Answer(true);
    return;
  }
  ShowCurrentPage();
}

void WizardWindow::OnBack() {
  const bool failed = flow_.Failed();
  if (!flow_.Back()) return;
  ShowCurrentPage();
  if (failed && asked_) {
    // The engine asks for the choices again.
    asked_ = false;
    channel_->Answer(true);
  }
}

void WizardWindow::StartInstallingPage() {
  SetText(Item(kProgress, IDC_HEADING),
          Say(language_, TextId::InstallingHeading, {{"{name}", productName_}}));
  SetText(Item(kProgress, IDC_STATUS),
          Say(language_, TextId::InstallingStatus, {{"{name}", productName_}}));
  SetText(Item(kProgress, IDC_CURRENT_FILE), "");
  currentItem_.clear();
  SendMessageW(Item(kProgress, IDC_PROGRESS_BAR), PBM_SETPOS, 0, 0);
  Show(Item(kProgress, IDC_PROGRESS_BAR), true);
  SendMessageW(Item(kProgress, IDC_DETAILS), LB_RESETCONTENT, 0, 0);
  ShowDetails(false);
}

// The button gives way to the list of files, or the list to the button.
void WizardWindow::ShowDetails(bool shown) {
  const HWND details = Item(kProgress, IDC_DETAILS);
  Show(details, shown);
  Show(Item(kProgress, IDC_SHOW_DETAILS), !shown);
  FitPage(kProgress);
  if (shown) SendMessageW(frame_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(details), TRUE);
}

void WizardWindow::OnCancel() {
  switch (flow_.Page()) {
    case WizardPage::Welcome:
    case WizardPage::License:
    case WizardPage::Folder:
      if (asked_ && Ask(LeaveQuestion(productName_, language_)) == IDYES && asked_) {
        asked_ = false;
        choices_ = nullptr;
        channel_->Answer(false);
      }
      break;
    case WizardPage::UninstallConfirm:
      if (asked_) {
        asked_ = false;
        channel_->Answer(false);
      }
      break;
    case WizardPage::Installing:
      if (flow_.Failed()) {
        if (asked_) {
          asked_ = false;
          channel_->Answer(false);
        }
        break;
      }
      if (!flow_.Undoing() && Ask(StopQuestion(productName_, language_)) == IDYES &&
          flow_.Page() == WizardPage::Installing && !workDone_) {
        channel_->RequestCancel();
        flow_.CancelConfirmed();
        ShowUndoing();
      }
      break;
    case WizardPage::Finished:
    case WizardPage::UninstallDone:
      Close();
      break;
    case WizardPage::Uninstalling:
      break;
  }
}

void WizardWindow::Close() {
  // One a line, as StartChosenProgram takes them.
  const auto chosen = [&](const std::string& path, int box) {
    if (path.empty() || IsDlgButtonChecked(Page(kFinished), box) != BST_CHECKED) return;
    programToRun_ = programToRun_.empty() ? path : Join({programToRun_, "\n", path});
  };
  chosen(runPath_, IDC_RUN);
  chosen(readmePath_, IDC_README);
  closed_ = true;
  ShowWindow(frame_, SW_HIDE);
  QuitWhenDone();
}

void WizardWindow::ShowUndoing() {
  SetText(Item(kProgress, IDC_HEADING), TextId::UndoingHeading);
  SetText(Item(kProgress, IDC_STATUS), TextId::UndoingStatus);
  FitPage(kProgress);
  UpdateButtons();
}

int WizardWindow::Ask(const std::string& question) {
  return MessageBoxW(frame_, Widen(question).c_str(), Widen(titleBase_).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 |
                         (mirrored_ ? MB_RTLREADING | MB_RIGHT : 0));
}

InUseAnswer WizardWindow::AskAboutProgramsInUse(const ProgramsInUseQuestion& question) {
  const InUseDialog shown{question, titleBase_};
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(frame_, GWLP_HINSTANCE));
  const INT_PTR answer = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_IN_USE), frame_,
                                         InUseDialogProc, reinterpret_cast<LPARAM>(&shown));
  return answer == IDC_CLOSE_PROGRAMS ? InUseAnswer::ClosePrograms
         : answer == IDRETRY          ? InUseAnswer::Retry
                                      : InUseAnswer::Cancel;
}

// What the window shows.

WizardWindow::PageTemplate WizardWindow::TemplateOf(WizardPage page) const {
  switch (page) {
    case WizardPage::Welcome:
      return kWelcome;
    case WizardPage::License:
      return kLicense;
    case WizardPage::Folder:
      return kFolder;
    case WizardPage::Installing:
    case WizardPage::Uninstalling:
      return kProgress;
    case WizardPage::Finished:
    case WizardPage::UninstallDone:
      return kFinished;
    case WizardPage::UninstallConfirm:
      return kUninstall;
  }
  return kWelcome;
}

void WizardWindow::ShowCurrentPage() {
  const PageTemplate current = TemplateOf(flow_.Page());
  for (int i = 0; i < kPageCount; ++i) {
    if (i != current) ShowWindow(pages_[i], SW_HIDE);
  }
  FitPage(current);
  ShowWindow(pages_[current], SW_SHOWNA);
  UpdateButtons();

  // The focus goes where a person would start on the page, unless a
  // question box is open over the frame (the work ended meanwhile).
  if (!IsWindowEnabled(frame_)) return;
  HWND focus = nullptr;
  if (current == kFolder) focus = Item(kFolder, IDC_FOLDER_EDIT);
  if (current == kLicense) focus = Item(kLicense, IDC_LICENSE_TEXT);
  if (!focus) {
    const WizardButtons buttons = flow_.Buttons();
    focus = GetDlgItem(frame_, buttons.nextEnabled   ? IDC_NEXT
                               : buttons.backEnabled ? IDC_BACK
                                                     : IDCANCEL);
  }
  SendMessageW(frame_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
  if (current == kFolder) SendMessageW(focus, EM_SETSEL, 0, -1);
}

void WizardWindow::FitPage(PageTemplate which) {
  if (!layouts_[which]) layouts_[which].emplace(Page(which));
  const int extra = layouts_[which]->Fit();
  GrowFrame(frame_, pages_, extra, grown_);
}

void WizardWindow::UpdateButtons() {
  const WizardButtons buttons = flow_.Buttons();
  const HWND back = GetDlgItem(frame_, IDC_BACK);
  const HWND next = GetDlgItem(frame_, IDC_NEXT);
  const HWND cancel = GetDlgItem(frame_, IDCANCEL);
  Show(back, buttons.backVisible);
  EnableWindow(back, buttons.backEnabled);
  SetText(next, buttons.nextLabel);
  Show(cancel, buttons.cancelVisible);
  // A button that loses its use hands the focus on, or the keyboard is lost.
  const HWND focus = GetFocus();
  if (!buttons.nextEnabled && focus == next) SetFocus(buttons.cancelEnabled ? cancel : nullptr);
  if (!buttons.cancelEnabled && focus == cancel && buttons.nextEnabled) SetFocus(next);
  EnableWindow(next, buttons.nextEnabled);
  EnableWindow(cancel, buttons.cancelEnabled);
  SendMessageW(frame_, DM_SETDEFID, IDC_NEXT, 0);
  SetText(frame_,
          WindowTitle(productLabel_, flow_.Page(), flow_.Undoing(), flow_.Failed(), language_));
}

void WizardWindow::CheckFolder() {
  KillTimer(frame_, kFolderCheckTimer);
  folderCheckDue_ = false;
  const std::string folder = TextOf(Item(kFolder, IDC_FOLDER_EDIT));
  const DriveFacts drive = AskDrive(folder);
  const uint64_t needed = SpaceOnDrive(fileSizes_, drive.clusterBytes);
  SetText(Item(kFolder, IDC_SPACE_NEEDED), SpaceRequiredText(needed, language_));
  SetText(Item(kFolder, IDC_SPACE_FREE), SpaceAvailableText(drive.freeBytes, language_));
  const std::string problem = FolderProblem(folder, needed, drive, language_);
  // Install goes off before the reason shows.
  flow_.SetFolderUsable(problem.empty());
  const bool shown = flow_.Page() == WizardPage::Folder;
  if (shown) UpdateButtons();
  SetText(Item(kFolder, IDC_FOLDER_PROBLEM), problem);
  if (shown) FitPage(kFolder);
}

void WizardWindow::BrowseForFolder() {
  const HWND edit = Item(kFolder, IDC_FOLDER_EDIT);
  const std::string typed = TextOf(edit);
  if (const auto picked = PickFolder(frame_, Widen(typed))) {
    SetText(edit, FolderAfterBrowse(Narrow(*picked), choices_ ? choices_->folder : typed));
    SendMessageW(frame_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  }
}

void WizardWindow::SetText(HWND control, std::string_view text) {
  SetWindowTextW(control, Widen(text).c_str());
}

void WizardWindow::SetAuthorText(HWND control, std::string_view text) {
  const std::wstring wide = Widen(text);
  if (mirrored_) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_EXSTYLE);
    SetWindowLongPtrW(control, GWL_EXSTYLE,
                      ReadsRightToLeft(wide).value_or(true) ? style | WS_EX_RTLREADING
                                                            : style & ~WS_EX_RTLREADING);
  }
  SetWindowTextW(control, wide.c_str());
}

std::string WizardWindow::TextOf(HWND control) const {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

}  // namespace kq
