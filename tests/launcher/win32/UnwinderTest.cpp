// The launcher's own unwinder, exercised by the C++ that the compiler makes of
// throws, clean-ups and handlers in the frame shapes it emits on 32-bit x86:
// with and without a frame pointer, arguments on the stack, a realigned stack,
// alloca, callee-saved registers in use across the throw, rethrows, nested
// exceptions and deep stacks. Prints a line per case and exits with the
// number of failures. With the argument "uncaught" it throws with no handler
// and must end through the terminate handler, which exits with code 3.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

int live = 0;  // objects constructed and not yet destroyed

struct Counted {
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  ~Counted() { --live; }
};

struct BaseError {
  explicit BaseError(int code) : code(code) {}
  virtual ~BaseError() = default;
  int code;
  Counted counted;
};
struct DerivedError : BaseError {
  explicit DerivedError(int code, std::string text) : BaseError(code), text(std::move(text)) {}
  std::string text;
};

volatile int sink = 0;  // keeps the compiler from folding the cases away

// Overwrites the callee-saved registers the frame may not rely on, so that
// the unwinder must restore them from this frame's save slots.
#define CLOBBER_SAVED_REGISTERS()                                                         \
  asm volatile("movl $0x11111111, %%ebx\n\tmovl $0x22222222, %%esi\n\t"                    \
               "movl $0x33333333, %%edi" ::: "ebx", "esi", "edi", "memory")

[[gnu::noinline]] void ThrowDerived(int code) {
  throw DerivedError(code, "derived error with a text long enough to live on the heap");
}

[[gnu::noinline]] int Deep(int depth, int code) {
  Counted guard;
  CLOBBER_SAVED_REGISTERS();
  if (depth == 0) ThrowDerived(code);
  const int result = Deep(depth - 1, code) + depth;
  sink = result;
  return result;
}

// Arguments passed on the stack, with a clean-up around the call.
[[gnu::noinline]] int ManyArguments(int a, int b, int c, int d, int e, int f, int g, int h) {
  sink = a + b + c + d + e + f + g + h;
  if (h == 8) throw BaseError(a + h);
  return sink;
}

[[gnu::noinline]] int PushesArguments(int seed) {
  Counted guard;
  int total = 0;
  for (int i = 0; i < 3; ++i) total += ManyArguments(seed, 2, 3, 4, 5, 6, 7, seed + i);
  return total;
}

[[gnu::noinline, gnu::optimize("no-omit-frame-pointer")]] int WithFramePointer(int depth) {
  Counted guard;
  CLOBBER_SAVED_REGISTERS();
  if (depth == 0) throw std::runtime_error("frame pointer");
  return WithFramePointer(depth - 1) + 1;
}

[[gnu::noinline]] int WithAlloca(int bytes) {
  char* buffer = static_cast<char*>(__builtin_alloca(bytes));
  std::memset(buffer, 0x5a, bytes);
  Counted guard;
  if (buffer[bytes - 1] == 0x5a) throw DerivedError(bytes, "alloca");
  return buffer[0];
}

// A function that realigns its own stack and also uses alloca reaches its
// arguments through a saved pointer, and its tables describe the frame by
// address expressions.
[[gnu::noinline, gnu::force_align_arg_pointer]] int WithRealignedStack(int value) {
  alignas(64) volatile char aligned[64];
  aligned[0] = static_cast<char>(value);
  char* scratch = static_cast<char*>(__builtin_alloca(value));
  std::memset(scratch, 1, value);
  Counted guard;
  CLOBBER_SAVED_REGISTERS();
  if (reinterpret_cast<uintptr_t>(&aligned[0]) % 64 != 0) return -1;
  if (aligned[0] == static_cast<char>(value) && scratch[value - 1] == 1) throw BaseError(value);
  return 0;
}

// The catching frame keeps values in registers across the throw.
[[gnu::noinline]] int KeepsValuesAcrossThrow(int seed) {
  int a = seed * 3 + 1;
  int b = seed * 5 + 2;
  int c = seed * 7 + 3;
  int d = seed * 11 + 4;
  try {
    Deep(5, seed);
  } catch (const BaseError& error) {
    return a + b + c + d + error.code;
  }
  return -1;
}

[[gnu::noinline]] void RethrowsAsIs() {
  try {
    ThrowDerived(41);
  } catch (BaseError& error) {
    error.code += 1;
    throw;
  }
}

[[gnu::noinline]] void ThrowsWhileHandling() {
  try {
    ThrowDerived(1);
  } catch (const BaseError&) {
    throw std::logic_error("second");
  }
}

struct ThrowsInsideDestructor {
  ~ThrowsInsideDestructor() {
    try {
      ThrowDerived(7);
    } catch (const DerivedError& error) {
      sink = error.code;
    }
  }
};

[[gnu::noinline]] void UnwindsThroughDestructorThatCatches() {
  ThrowsInsideDestructor object;
  throw BaseError(99);
}

struct Case {
  const char* name;
  bool (*run)();
};

const Case kCases[] = {
    {"caught in the same function",
     [] {
       try {
         throw 42;
       } catch (int value) {
         return value == 42;
       }
       return false;
     }},
    {"derived caught as base through frames with clean-ups",
     [] {
       try {
         Deep(20, 5);
       } catch (const BaseError& error) {
         const auto* derived = dynamic_cast<const DerivedError*>(&error);
         return error.code == 5 && derived && derived->text.size() > 40 && live == 1;
       }
       return false;
     }},
    {"values kept in registers survive",
     [] { return KeepsValuesAcrossThrow(9) == (9 * 3 + 1) + (9 * 5 + 2) + (9 * 7 + 3) + (9 * 11 + 4) + 9; }},
    {"arguments on the stack around a clean-up",
     [] {
       for (int round = 0; round < 3; ++round) {
         try {
           PushesArguments(6);
         } catch (const BaseError& error) {
           if (error.code != 14) return false;
           continue;
         }
         return false;
       }
       return true;
     }},
    {"frame pointer frames",
     [] {
       try {
         WithFramePointer(10);
       } catch (const std::exception& error) {
         return std::strcmp(error.what(), "frame pointer") == 0;
       }
       return false;
     }},
    {"alloca frames",
     [] {
       try {
         WithAlloca(3000);
       } catch (const DerivedError& error) {
         return error.code == 3000 && error.text == "alloca";
       }
       return false;
     }},
    {"realigned stack frames",
     [] {
       try {
         WithRealignedStack(77);
       } catch (const BaseError& error) {
         return error.code == 77;
       }
       return false;
     }},
    {"rethrow keeps the same object",
     [] {
       try {
         RethrowsAsIs();
       } catch (const DerivedError& error) {
         return error.code == 42;
       }
       return false;
     }},
    {"catch all and rethrow through exception_ptr",
     [] {
       std::exception_ptr saved;
       try {
         ThrowDerived(3);
       } catch (...) {
         saved = std::current_exception();
       }
       try {
         std::rethrow_exception(saved);
       } catch (const BaseError& error) {
         return error.code == 3;
       }
       return false;
     }},
    {"a new exception thrown by a handler",
     [] {
       try {
         ThrowsWhileHandling();
       } catch (const std::logic_error& error) {
         return std::strcmp(error.what(), "second") == 0;
       } catch (...) {
       }
       return false;
     }},
    {"a destructor run by the unwinder catches its own exception",
     [] {
       try {
         UnwindsThroughDestructorThatCatches();
       } catch (const BaseError& error) {
         return error.code == 99 && sink == 7;
       }
       return false;
     }},
    {"a mismatched handler is passed over",
     [] {
       try {
         try {
           ThrowDerived(8);
         } catch (const std::exception&) {
           return false;
         }
       } catch (const DerivedError& error) {
         return error.code == 8;
       }
       return false;
     }},
    {"a thousand throws leave nothing behind",
     [] {
       int caught = 0;
       for (int i = 0; i < 1000; ++i) {
         try {
           Deep(i % 8, i);
         } catch (const BaseError& error) {
           caught += error.code == i;
         }
       }
       return caught == 1000;
     }},
    {"a deep stack",
     [] {
       try {
         Deep(3000, 12);
       } catch (const BaseError& error) {
         return error.code == 12;
       }
       return false;
     }},
};

[[noreturn]] void OnTerminate() {
  std::puts("terminated");
  std::fflush(stdout);
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "uncaught") == 0) {
    std::set_terminate(OnTerminate);
    Deep(4, 1);
    std::puts("the throw returned");
    return 1;
  }
  int failures = 0;
  for (const Case& test : kCases) {
    const bool passed = test.run();
    const bool balanced = live == 0;
    std::printf("%s %s%s\n", passed && balanced ? "ok  " : "FAIL", test.name,
                balanced ? "" : " (objects left alive)");
    failures += !(passed && balanced);
    live = 0;
  }
  std::printf("%d of %d cases failed\n", failures, static_cast<int>(sizeof kCases / sizeof kCases[0]));
  return failures;
}
