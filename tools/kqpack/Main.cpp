// kqpack: makes archives and setup files, and lists, tests and extracts them.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/kqpack/Kqpack.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // print writes entries byte for byte
  const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
  const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  kq::Console console{std::cout, std::cerr, terminal};
  const int code = kq::RunKqpack(args, console);
  std::cout.flush();
  return code;
}
