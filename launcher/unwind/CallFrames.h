// The DWARF call-frame tables of a 32-bit x86 module, read for unwinding: for
// an address in the module, the frame's function, its language data and the
// rules that give the caller's registers.
#pragma once

#include <cstdint>

namespace kq::unwind {

using Word = std::uint32_t;

// Registers by their DWARF numbers on 32-bit x86; the return address has a
// column of its own, like a register.
enum Register : unsigned { kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi, kEip, kRegisterCount };

struct Registers {
  Word value[kRegisterCount];
};

// Where the caller's value of a register is, by the frame's tables.
enum class Rule : unsigned char {
  kUnchanged,        // the register holds it still
  kUndefined,        // nowhere (for the return address: the outermost frame)
  kAtOffset,         // in memory at cfa + offset
  kValueOffset,      // it is cfa + offset
  kInRegister,       // in register number `offset`
  kAtExpression,     // in memory at the address `expression` computes
  kValueExpression,  // it is what `expression` computes
};

struct RegisterRule {
  Rule rule;
  std::int32_t offset;
  const unsigned char* expression;  // a length-prefixed DWARF expression
};

// A frame: its registers at its current address, and what its tables say.
struct Frame {
  Registers registers;
  Word cfa;          // the canonical frame address: the caller's stack pointer at the call
  Word regionStart;  // the function's first address
  Word argsSize;     // bytes of arguments pushed for the call the frame is in
  Word personality;  // the language's routine for this frame, or 0
  const unsigned char* lsda;  // the language's data for the function, or null
  RegisterRule rules[kRegisterCount];
};

// Registers the module's table section (its start; a zero length ends it).
void RegisterTables(const void* begin);
void UnregisterTables(const void* begin);

// Fills everything in `frame` but its registers from the tables, for the
// frame whose registers are given. False when the tables do not cover its
// address or use something this reader does not know.
bool DescribeFrame(Frame& frame);

// Replaces `frame` by its caller. False at the outermost frame.
bool StepToCaller(Frame& frame);

}  // namespace kq::unwind
