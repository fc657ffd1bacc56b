#include "installer/core/InstallerErrors.h"

#include "installer/text/Text.h"

namespace kq {

void RaiseInstallError(std::initializer_list<std::string_view> parts, std::string detail) {
  throw EInstallError(Join(parts), std::move(detail));
}

ESetupDamaged::ESetupDamaged(std::string_view what)
    : EInstallError(Say(English(), TextId::SetupDamaged, {{"{what}", what}})), what_(what) {}

std::string ESetupDamaged::Said(const Language& language) const {
  return Say(language, TextId::SetupDamaged, {{"{what}", what_}});
}

void RaiseSetupDamaged(std::initializer_list<std::string_view> what) {
  throw ESetupDamaged(Join(what));
}

}  // namespace kq
