#include "installer/win32/MessageBoxUi.h"

#include "installer/text/Text.h"
#include "installer/win32/WideText.h"

namespace kq {
namespace {

int Show(const std::string& title, const std::string& text, UINT type) {
  return MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), type | MB_SETFOREGROUND);
}

}  // namespace

bool MessageBoxUi::ConfirmInstall(InstallChoices& choices) {
  title_ = Join({choices.product->name, " Setup"});
  return true;
}

bool MessageBoxUi::ConfirmUninstall(const std::string& productName) {
  title_ = Join({productName, " Uninstall"});
  // Without a display the box cannot be answered and returns 0: nothing is removed.
  return Show(title_, Join({"Remove ", productName, " and all of its components?"}),
              MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MessageBoxUi::ShowError(const std::string& text) {
  Show(title_, text, MB_OK | MB_ICONERROR);
}

void MessageBoxUi::ShowFinished(const std::string& text, const std::string&, const std::string&) {
  Show(title_, text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace kq
