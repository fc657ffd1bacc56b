// Every language's table, for kqpack (which packs those a product offers)
// and the tests; the engine itself carries English only.
#pragma once

#include "installer/lang/Language.h"

namespace kq {

// The table of a known language (an entry of KnownLanguages()).
const LanguageTable& TableOf(const LanguageInfo& language);

}  // namespace kq
