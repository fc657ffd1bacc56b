// The code address of the most recent throw, recorded by wrapping the C++
// runtime's throw entry at link time (-Wl,--wrap=__cxa_throw).
#pragma once

namespace kq {

// The return address of the last throw, or null before the first.
void* LastThrowSite();

}  // namespace kq
