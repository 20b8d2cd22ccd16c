#include "platform/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>

std::string uniquePart() {
  static std::mt19937_64 generator = [] {
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32;
    try {
      std::random_device device;
      seed ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
      seed ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed));
    }
    return std::mt19937_64(seed);
  }();
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string part(8, '0');
  for (char &c : part)
    c = letters[generator() % (sizeof letters - 1)];
  return part;
}

namespace {

// The names live in a fixed table, so that the signal handler only reads memory that is always
// there and calls nothing but unlink.
constexpr int temporarySlots = 16;
constexpr std::size_t temporaryNameRoom = PATH_MAX;
char temporaryNames[temporarySlots][temporaryNameRoom];
volatile std::sig_atomic_t temporaryInUse[temporarySlots];

extern "C" void onTerminatingSignal(int signal) {
  removeEnteredTemporaries();
  // Ends the process by the same signal, so that the parent sees what stopped it.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

} // namespace

int enterTemporary(const std::string &name) {
  if (name.size() >= temporaryNameRoom) return -1;
  for (int slot = 0; slot < temporarySlots; ++slot) {
    if (temporaryInUse[slot] != 0) continue;
    std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
    temporaryInUse[slot] = 1;
    return slot;
  }
  return -1;
}

void leaveTemporary(int slot) {
  if (slot >= 0) temporaryInUse[slot] = 0;
}

void removeEnteredTemporaries() {
  for (int slot = 0; slot < temporarySlots; ++slot) {
    if (temporaryInUse[slot] == 0) continue;
    ::unlink(temporaryNames[slot]);
    temporaryInUse[slot] = 0;
  }
}

void leaveTemporaryNamed(const std::string &name) {
  for (int slot = 0; slot < temporarySlots; ++slot) {
    if (temporaryInUse[slot] != 0 && name == temporaryNames[slot]) leaveTemporary(slot);
  }
}

void removeTemporariesOnSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction cleanup {};
    cleanup.sa_handler = onTerminatingSignal;
    sigemptyset(&cleanup.sa_mask);
    for (const int other : {SIGTERM, SIGINT, SIGHUP})
      sigaddset(&cleanup.sa_mask, other);
    ::sigaction(signal, &cleanup, nullptr);
  }
}
