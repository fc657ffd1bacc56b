#include "installer/core/InstallerErrors.h"

#include "installer/product/Text.h"

namespace kq {

void RaiseInstallError(std::initializer_list<std::string_view> parts) {
  throw EInstallError(Join(parts));
}

}  // namespace kq
