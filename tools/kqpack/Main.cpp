// kqpack: makes archives and setup files, and lists, tests and extracts them.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/hostfiles/TempFiles.h"
#include "tools/kqpack/Kqpack.h"
#include "tools/kqpack/StandardOutput.h"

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
  const int standardOutput = _fileno(stdout);
#else
  const bool terminal = isatty(STDERR_FILENO) != 0;
  const int standardOutput = STDOUT_FILENO;
#endif
  kq::InstallInterruptCleanup();
  std::ios::sync_with_stdio(false);
  kq::DescriptorOutputBuffer outBuffer(standardOutput);
  std::ostream out(&outBuffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  kq::Console console{out, std::cerr, terminal};
  int code = kq::RunKqpack(args, console);
  // Output that never arrived is a failure, whatever the command thought.
  out.flush();
  if (!out || outBuffer.Error() != 0) {
    const int error = outBuffer.Error();
    std::cerr << "kqpack: cannot write standard output: "
              << (error != 0 ? std::strerror(error) : "write error") << "\n";
    if (code == kq::kExitOk) code = kq::kExitDataError;
  }
  return code;
}
