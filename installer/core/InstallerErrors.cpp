#include "installer/core/InstallerErrors.h"

#include "installer/text/Text.h"

namespace kq {

void RaiseInstallError(std::initializer_list<std::string_view> parts, std::string detail) {
  throw EInstallError(Join(parts), std::move(detail));
}

}  // namespace kq
