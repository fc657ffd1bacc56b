// The kqpack program as a function, so that tests can run it in-process.
#pragma once

#include <string>
#include <vector>

#include "tools/kqpack/Console.h"

namespace kq {

// Runs kqpack with the arguments after the program name; returns the exit
// code (0 success, 1 data error, 2 usage error).
int RunKqpack(const std::vector<std::string>& args, Console& console);

}  // namespace kq
