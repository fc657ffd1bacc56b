// Temporary files of this process: their one name prefix, and their removal
// when the process is interrupted (INT, TERM, HUP).
#pragma once

#include <string>

namespace kq {

// Every temporary file the tools make is named ".kqpack-tmp-" and a random part.
inline constexpr const char* kTempPrefix = ".kqpack-tmp-";
std::string NewTempName();

// Keeps a temporary file on the list that an interrupt removes, for as long
// as the object lives. `folder` is a descriptor of the folder that holds the
// file (it must stay open meanwhile); `name` is relative to it.
class TempRegistration {
 public:
  TempRegistration(int folder, const std::string& name);
  ~TempRegistration();
  TempRegistration(const TempRegistration&) = delete;
  TempRegistration& operator=(const TempRegistration&) = delete;

 private:
  int slot_;
};

// On INT, TERM and HUP: removes the registered files, then ends the process
// by the same signal. Signals the process was started to ignore stay ignored.
void InstallInterruptCleanup();

}  // namespace kq
