#include "installer/win32/MessageBoxUi.h"

#include "installer/text/Text.h"
#include "installer/win32/WideText.h"

namespace kq {

int MessageBoxUi::Show(const std::string& text, UINT type) const {
  if (language_.Info().rightToLeft) type |= MB_RTLREADING | MB_RIGHT;
  return MessageBoxW(nullptr, Widen(text).c_str(), Widen(title_).c_str(), type | MB_SETFOREGROUND);
}

bool MessageBoxUi::ConfirmInstall(InstallChoices& choices) {
  title_ = Say(language_, TextId::SetupTitle, {{"{product}", choices.product->name}});
  return true;
}

bool MessageBoxUi::ConfirmUninstall(const std::string& productName) {
  title_ = Say(language_, TextId::UninstallTitle, {{"{product}", productName}});
  // Without a display the box cannot be answered and returns 0: nothing is removed.
  return Show(Say(language_, TextId::RemoveQuestion, {{"{name}", productName}}),
              MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MessageBoxUi::ShowError(const std::string& text) {
  Show(text, MB_OK | MB_ICONERROR);
}

void MessageBoxUi::ShowFinished(const std::string& text, const std::string&, const std::string&) {
  Show(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace kq
