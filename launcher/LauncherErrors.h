// Errors of the launcher's own.
#pragma once

#include "runtime/Exception.h"

namespace kq {

// The setup data's first block has no installer engine entry to write out.
KQ_PATH_EXCEPTION(EEngineNotFound, Exception, "Installer engine %s not found in the setup data");

}  // namespace kq
