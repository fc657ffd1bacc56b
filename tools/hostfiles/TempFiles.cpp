/*
 * Keeps temporary files from outliving an interrupt. TempRegistration records a folder descriptor
 * and a name in a fixed table. The handler that InstallInterruptCleanup sets for SIGINT, SIGTERM
 * and SIGHUP unlinks every registered name and then lets the signal end the process. NewTempName
 * makes the names.
 */
#include "tools/hostfiles/TempFiles.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kq {
namespace {

// The handler may only use what is safe in a signal handler: the list is a
// fixed array, and a slot is read only while its state says it is complete.
constexpr int kSlots = 8;
constexpr size_t kNameCapacity = 64;
// A slot goes from kFree to kBusy while it is being filled, and to kRegistered once it is
// complete.
enum SlotState : int { kFree, kBusy, kRegistered };

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[kNameCapacity] = {};
};
Slot slots[kSlots];
// Atomics used in a signal handler must be lock-free.
static_assert(std::atomic<int>::is_always_lock_free);

#ifndef _WIN32
void RemoveTempFilesAndReraise(int signal) {
  for (Slot& slot : slots) {
    // Only complete slots are touched; the unlink is relative to the stored folder descriptor.
    if (slot.state.load() == kRegistered) ::unlinkat(slot.folder, slot.name, 0);
  }
  // The default action is restored and the signal raised again, so the process ends just as the
  // signal would have ended it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#endif

}  // namespace

std::string NewTempName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char text[kNameCapacity];
  // With seed 0x12ab34cd and counter 7 the name is the prefix followed by "12ab34cd0007"; the
  // counter part wraps after 65536 names.
  std::snprintf(text, sizeof text, "%s%08x%04x", kTempPrefix, seed, counter.fetch_add(1) & 0xFFFFu);
  return text;
}

TempRegistration::TempRegistration(int folder, const std::string& name) : slot_(-1) {
  // A name that does not fit with its terminator is not registered, and slot_ stays -1.
  if (name.size() >= kNameCapacity) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    // The exchange lets only one thread claim a free slot, and all eight taken means no
    // registration.
    if (!slots[i].state.compare_exchange_strong(expected, kBusy)) continue;
    slots[i].folder = folder;
    // The copy includes the terminating zero.
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].state.store(kRegistered);
    slot_ = i;
    return;
  }
}

TempRegistration::~TempRegistration() {
  // A plain store to kFree is enough for the handler to stop seeing the slot.
  if (slot_ >= 0) slots[slot_].state.store(kFree);
}

void InstallInterruptCleanup() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndReraise;
  sigemptyset(&action.sa_mask);
  // All three signals are blocked while the handler runs, so a second one cannot cut into the
  // cleanup.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal the process was started with set to ignore stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
#endif
}

}  // namespace kq
