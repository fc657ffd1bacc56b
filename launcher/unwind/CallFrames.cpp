#include "launcher/unwind/CallFrames.h"

#include <cstring>

namespace kq::unwind {
namespace {

// The module's table section, as the start-up code registers it.
const unsigned char* registeredTables = nullptr;

// Pointer encodings of the tables (the low four bits give the form, the next
// three what it is relative to, the top bit an indirection).
constexpr unsigned char kEncodingOmitted = 0xff;
constexpr unsigned char kEncodingFormMask = 0x0f;
constexpr unsigned char kEncodingRelationMask = 0x70;
constexpr unsigned char kEncodingPcRelative = 0x10;
constexpr unsigned char kEncodingIndirect = 0x80;

// Deepest nesting of remembered rows; the compiler uses one level.
constexpr unsigned kRememberedRows = 4;
// Deepest stack of an address expression; the compiler's need two entries.
constexpr unsigned kExpressionStack = 8;

Word LoadWord(const void* address) {
  Word value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

class TableReader {
 public:
  explicit TableReader(const unsigned char* position) : position_(position) {}

  const unsigned char* Position() const { return position_; }
  void MoveTo(const unsigned char* position) { position_ = position; }
  void Skip(Word count) { position_ += count; }

  unsigned char Byte() { return *position_++; }
  Word Half() {
    std::uint16_t value;
    std::memcpy(&value, position_, sizeof value);
    position_ += sizeof value;
    return value;
  }
  Word Full() {
    const Word value = LoadWord(position_);
    position_ += sizeof value;
    return value;
  }
  Word Unsigned() {
    unsigned shift;
    unsigned char last;
    return Leb128(shift, last);
  }
  std::int32_t Signed() {
    unsigned shift;
    unsigned char last;
    Word value = Leb128(shift, last);
    if (shift < 32 && (last & 0x40)) value |= ~Word(0) << shift;
    return static_cast<std::int32_t>(value);
  }

  // A pointer in the given encoding. The compiler emits absolute and
  // pc-relative forms for this target; the others are refused.
  bool Pointer(unsigned char encoding, Word& value) {
    const unsigned char* field = position_;
    switch (encoding & kEncodingFormMask) {
      case 0x00:  // the target's pointer size
      case 0x03:  // 4 bytes
      case 0x0b:
        value = Full();
        break;
      case 0x01:
        value = Unsigned();
        break;
      case 0x09:
        value = static_cast<Word>(Signed());
        break;
      case 0x02:
        value = Half();
        break;
      case 0x0a:
        value = static_cast<Word>(static_cast<std::int16_t>(Half()));
        break;
      default:
        return false;
    }
    switch (encoding & kEncodingRelationMask) {
      case 0:
        break;
      case kEncodingPcRelative:
        value += static_cast<Word>(reinterpret_cast<std::uintptr_t>(field));
        break;
      default:
        return false;
    }
    if (encoding & kEncodingIndirect) value = LoadWord(reinterpret_cast<const void*>(value));
    return true;
  }

 private:
  // The low 32 bits of a LEB128 number; `shift` ends past its last group of
  // seven bits and `last` is its last byte, which holds the sign.
  Word Leb128(unsigned& shift, unsigned char& last) {
    Word value = 0;
    shift = 0;
    do {
      last = *position_++;
      if (shift < 32) value |= Word(last & 0x7f) << shift;
      shift += 7;
    } while (last & 0x80);
    return value;
  }

  const unsigned char* position_;
};

// What a frame description's common part (CIE) says.
struct CommonPart {
  Word codeAlignment;
  std::int32_t dataAlignment;
  Word personality;
  unsigned char pointerEncoding;
  unsigned char lsdaEncoding;
  bool augmented;  // the descriptions carry a length-prefixed data block
  const unsigned char* instructions;
  const unsigned char* end;
};

bool ReadCommonPart(const unsigned char* record, CommonPart& common) {
  TableReader reader(record);
  const Word length = reader.Full();
  if (length == 0xffffffff || reader.Full() != 0) return false;
  common.end = record + sizeof(Word) + length;
  const unsigned version = reader.Byte();
  if (version != 1 && version != 3) return false;
  const char* augmentation = reinterpret_cast<const char*>(reader.Position());
  reader.Skip(static_cast<Word>(std::strlen(augmentation) + 1));
  common.codeAlignment = reader.Unsigned();
  common.dataAlignment = reader.Signed();
  const Word returnColumn = version == 1 ? reader.Byte() : reader.Unsigned();
  if (returnColumn != kEip) return false;
  common.personality = 0;
  common.pointerEncoding = 0;
  common.lsdaEncoding = kEncodingOmitted;
  common.augmented = augmentation[0] == 'z';
  if (common.augmented) {
    const Word dataLength = reader.Unsigned();
    const unsigned char* dataEnd = reader.Position() + dataLength;
    for (const char* letter = augmentation + 1; *letter; ++letter) {
      if (*letter == 'P') {
        if (!reader.Pointer(reader.Byte(), common.personality)) return false;
      } else if (*letter == 'L') {
        common.lsdaEncoding = reader.Byte();
      } else if (*letter == 'R') {
        common.pointerEncoding = reader.Byte();
      } else {
        return false;  // a letter that may change how the frame is read
      }
    }
    reader.MoveTo(dataEnd);
  } else if (augmentation[0] != '\0') {
    return false;
  }
  common.instructions = reader.Position();
  return true;
}

// The rules of one row of the table: the frame address and the registers.
struct Row {
  unsigned cfaRegister;
  std::int32_t cfaOffset;
  const unsigned char* cfaExpression;
  RegisterRule rules[kRegisterCount];
};

class RowBuilder {
 public:
  RowBuilder(const CommonPart& common, Word target) : common_(common), target_(target) {
    row_.cfaRegister = kEsp;
    row_.cfaOffset = 0;
    row_.cfaExpression = nullptr;
    for (RegisterRule& rule : row_.rules) rule = {Rule::kUnchanged, 0, nullptr};
    initial_ = row_;
  }

  // Runs instructions up to the row that covers the target address; the
  // address starts at the function's first one.
  bool Run(const unsigned char* begin, const unsigned char* end, Word location);

  void KeepAsInitial() { initial_ = row_; }
  const Row& Result() const { return row_; }
  Word ArgsSize() const { return argsSize_; }

 private:
  void Set(Word reg, Rule rule, std::int32_t offset, const unsigned char* expression = nullptr) {
    // Registers past the return address (floating-point, vector) are not
    // restored; the compiler saves none of them on this target.
    if (reg < kRegisterCount) row_.rules[reg] = {rule, offset, expression};
  }
  void Restore(Word reg) {
    if (reg < kRegisterCount) row_.rules[reg] = initial_.rules[reg];
  }

  const CommonPart& common_;
  const Word target_;
  Row row_;
  Row initial_;
  Row remembered_[kRememberedRows];
  unsigned rememberedCount_ = 0;
  Word argsSize_ = 0;
};

bool RowBuilder::Run(const unsigned char* begin, const unsigned char* end, Word location) {
  TableReader reader(begin);
  while (reader.Position() < end && location <= target_) {
    const unsigned char op = reader.Byte();
    const Word low = op & 0x3f;
    switch (op >> 6) {
      case 1:  // advance_loc
        location += low * common_.codeAlignment;
        continue;
      case 2:  // offset
        Set(low, Rule::kAtOffset, static_cast<std::int32_t>(reader.Unsigned()) * common_.dataAlignment);
        continue;
      case 3:  // restore
        Restore(low);
        continue;
      default:
        break;
    }
    switch (op) {
      case 0x00:  // nop
        break;
      case 0x02:  // advance_loc1
        location += reader.Byte() * common_.codeAlignment;
        break;
      case 0x03:  // advance_loc2
        location += reader.Half() * common_.codeAlignment;
        break;
      case 0x04:  // advance_loc4
        location += reader.Full() * common_.codeAlignment;
        break;
      case 0x05: {  // offset_extended
        const Word reg = reader.Unsigned();
        Set(reg, Rule::kAtOffset, static_cast<std::int32_t>(reader.Unsigned()) * common_.dataAlignment);
        break;
      }
      case 0x06:  // restore_extended
        Restore(reader.Unsigned());
        break;
      case 0x07:  // undefined
        Set(reader.Unsigned(), Rule::kUndefined, 0);
        break;
      case 0x08:  // same_value
        Set(reader.Unsigned(), Rule::kUnchanged, 0);
        break;
      case 0x09: {  // register
        const Word reg = reader.Unsigned();
        const Word source = reader.Unsigned();
        if (source >= kRegisterCount) return false;
        Set(reg, Rule::kInRegister, static_cast<std::int32_t>(source));
        break;
      }
      case 0x0a:  // remember_state
        if (rememberedCount_ == kRememberedRows) return false;
        remembered_[rememberedCount_++] = row_;
        break;
      case 0x0b:  // restore_state
        if (rememberedCount_ == 0) return false;
        row_ = remembered_[--rememberedCount_];
        break;
      case 0x0c:  // def_cfa
        row_.cfaRegister = reader.Unsigned();
        row_.cfaOffset = static_cast<std::int32_t>(reader.Unsigned());
        row_.cfaExpression = nullptr;
        break;
      case 0x0d:  // def_cfa_register
        row_.cfaRegister = reader.Unsigned();
        row_.cfaExpression = nullptr;
        break;
      case 0x0e:  // def_cfa_offset
        row_.cfaOffset = static_cast<std::int32_t>(reader.Unsigned());
        break;
      case 0x0f:  // def_cfa_expression
        row_.cfaExpression = reader.Position();
        reader.Skip(reader.Unsigned());
        break;
      case 0x10:    // expression
      case 0x16: {  // val_expression
        const Word reg = reader.Unsigned();
        Set(reg, op == 0x10 ? Rule::kAtExpression : Rule::kValueExpression, 0, reader.Position());
        reader.Skip(reader.Unsigned());
        break;
      }
      case 0x11: {  // offset_extended_sf
        const Word reg = reader.Unsigned();
        Set(reg, Rule::kAtOffset, reader.Signed() * common_.dataAlignment);
        break;
      }
      case 0x12:  // def_cfa_sf
        row_.cfaRegister = reader.Unsigned();
        row_.cfaOffset = reader.Signed() * common_.dataAlignment;
        row_.cfaExpression = nullptr;
        break;
      case 0x13:  // def_cfa_offset_sf
        row_.cfaOffset = reader.Signed() * common_.dataAlignment;
        break;
      case 0x14: {  // val_offset
        const Word reg = reader.Unsigned();
        Set(reg, Rule::kValueOffset, static_cast<std::int32_t>(reader.Unsigned()) * common_.dataAlignment);
        break;
      }
      case 0x15: {  // val_offset_sf
        const Word reg = reader.Unsigned();
        Set(reg, Rule::kValueOffset, reader.Signed() * common_.dataAlignment);
        break;
      }
      case 0x2e:  // GNU_args_size
        argsSize_ = reader.Unsigned();
        break;
      case 0x2f: {  // GNU_negative_offset_extended
        const Word reg = reader.Unsigned();
        Set(reg, Rule::kAtOffset, -static_cast<std::int32_t>(reader.Unsigned()) * common_.dataAlignment);
        break;
      }
      default:  // set_loc and anything newer
        return false;
    }
  }
  return true;
}

// Evaluates a length-prefixed address expression over the frame's registers,
// with `initial` on the stack first when `pushInitial` is set. Knows the
// operations the compiler emits for frames that realign their stack.
bool Evaluate(const unsigned char* expression, const Registers& registers, bool pushInitial,
              Word initial, Word& result) {
  TableReader reader(expression);
  const Word length = reader.Unsigned();
  const unsigned char* end = reader.Position() + length;
  Word stack[kExpressionStack];
  unsigned depth = 0;
  if (pushInitial) stack[depth++] = initial;
  while (reader.Position() < end) {
    const unsigned char op = reader.Byte();
    Word value;
    if (op >= 0x30 && op <= 0x4f) {  // lit0..lit31
      value = op - 0x30u;
    } else if (op >= 0x70 && op < 0x70 + kRegisterCount) {  // breg0..breg8
      value = registers.value[op - 0x70] + static_cast<Word>(reader.Signed());
    } else {
      switch (op) {
        case 0x06:  // deref
          if (depth == 0) return false;
          stack[depth - 1] = LoadWord(reinterpret_cast<const void*>(stack[depth - 1]));
          continue;
        case 0x23:  // plus_uconst
          if (depth == 0) return false;
          stack[depth - 1] += reader.Unsigned();
          continue;
        case 0x22:  // plus
        case 0x1c:  // minus
        case 0x1a:  // and
          if (depth < 2) return false;
          --depth;
          if (op == 0x22) stack[depth - 1] += stack[depth];
          if (op == 0x1c) stack[depth - 1] -= stack[depth];
          if (op == 0x1a) stack[depth - 1] &= stack[depth];
          continue;
        case 0x12:  // dup
          if (depth == 0) return false;
          value = stack[depth - 1];
          break;
        case 0x08:  // const1u
          value = reader.Byte();
          break;
        case 0x09:  // const1s
          value = static_cast<Word>(static_cast<signed char>(reader.Byte()));
          break;
        case 0x0c:  // const4u
        case 0x0d:  // const4s
          value = reader.Full();
          break;
        case 0x10:  // constu
          value = reader.Unsigned();
          break;
        case 0x11:  // consts
          value = static_cast<Word>(reader.Signed());
          break;
        default:
          return false;
      }
    }
    if (depth == kExpressionStack) return false;
    stack[depth++] = value;
  }
  if (depth == 0) return false;
  result = stack[depth - 1];
  return true;
}

// A frame description (FDE): the function it covers and its instructions.
struct Description {
  CommonPart common;
  Word begin;
  const unsigned char* lsda;
  const unsigned char* instructions;
  const unsigned char* end;
};

// Finds the description that covers `target` by a walk of the registered
// tables, reading each common part once per run of descriptions that share it.
bool FindDescription(Word target, Description& found) {
  const unsigned char* lastCommon = nullptr;
  bool commonValid = false;
  for (const unsigned char* record = registeredTables; record;) {
    const Word length = LoadWord(record);
    if (length == 0) break;
    if (length == 0xffffffff) return false;
    const unsigned char* next = record + sizeof(Word) + length;
    const Word commonOffset = LoadWord(record + sizeof(Word));
    if (commonOffset == 0) {  // a common part; read when a description names it
      record = next;
      continue;
    }
    const unsigned char* commonRecord = record + sizeof(Word) - commonOffset;
    if (commonRecord != lastCommon) {
      lastCommon = commonRecord;
      commonValid = ReadCommonPart(commonRecord, found.common);
    }
    if (commonValid) {
      const CommonPart& common = found.common;
      TableReader reader(record + 2 * sizeof(Word));
      Word range;
      if (!reader.Pointer(common.pointerEncoding, found.begin) ||
          !reader.Pointer(common.pointerEncoding & kEncodingFormMask, range)) {
        return false;
      }
      if (target - found.begin < range) {
        found.lsda = nullptr;
        if (common.augmented) {
          const Word dataLength = reader.Unsigned();
          const unsigned char* dataEnd = reader.Position() + dataLength;
          if (common.lsdaEncoding != kEncodingOmitted) {
            Word lsda;
            if (!reader.Pointer(common.lsdaEncoding, lsda)) return false;
            found.lsda = reinterpret_cast<const unsigned char*>(lsda);
          }
          reader.MoveTo(dataEnd);
        }
        found.instructions = reader.Position();
        found.end = next;
        return true;
      }
    }
    record = next;
  }
  return false;
}

}  // namespace

void RegisterTables(const void* begin) {
  registeredTables = static_cast<const unsigned char*>(begin);
}

void UnregisterTables(const void* begin) {
  if (begin == registeredTables) registeredTables = nullptr;
}

bool DescribeFrame(Frame& frame) {
  // A return address is just past its call, which may be the function's last
  // instruction: the call is looked up instead.
  const Word target = frame.registers.value[kEip] - 1;
  Description description;
  if (!FindDescription(target, description)) return false;
  const CommonPart& common = description.common;
  RowBuilder builder(common, target);
  if (!builder.Run(common.instructions, common.end, description.begin)) return false;
  builder.KeepAsInitial();
  if (!builder.Run(description.instructions, description.end, description.begin)) return false;

  const Row& row = builder.Result();
  if (row.cfaExpression) {
    if (!Evaluate(row.cfaExpression, frame.registers, false, 0, frame.cfa)) return false;
  } else {
    if (row.cfaRegister >= kRegisterCount) return false;
    frame.cfa = frame.registers.value[row.cfaRegister] + static_cast<Word>(row.cfaOffset);
  }
  frame.regionStart = description.begin;
  frame.personality = common.personality;
  frame.lsda = description.lsda;
  frame.argsSize = builder.ArgsSize();
  std::memcpy(frame.rules, row.rules, sizeof frame.rules);
  return true;
}

bool StepToCaller(Frame& frame) {
  const Registers& own = frame.registers;
  Registers caller = own;
  for (unsigned reg = 0; reg < kRegisterCount; ++reg) {
    const RegisterRule& rule = frame.rules[reg];
    Word address;
    switch (rule.rule) {
      case Rule::kUnchanged:
        break;
      case Rule::kUndefined:
        if (reg == kEip) return false;
        break;
      case Rule::kAtOffset:
        caller.value[reg] = LoadWord(reinterpret_cast<const void*>(frame.cfa + rule.offset));
        break;
      case Rule::kValueOffset:
        caller.value[reg] = frame.cfa + rule.offset;
        break;
      case Rule::kInRegister:
        caller.value[reg] = own.value[rule.offset];
        break;
      case Rule::kAtExpression:
        if (!Evaluate(rule.expression, own, true, frame.cfa, address)) return false;
        caller.value[reg] = LoadWord(reinterpret_cast<const void*>(address));
        break;
      case Rule::kValueExpression:
        if (!Evaluate(rule.expression, own, true, frame.cfa, caller.value[reg])) return false;
        break;
    }
  }
  // The caller's stack pointer is the frame address, by its definition. A
  // walk that does not go up the stack, or has no return address, ends.
  if (frame.rules[kEip].rule == Rule::kUnchanged || caller.value[kEip] == 0 ||
      frame.cfa <= own.value[kEsp]) {
    return false;
  }
  caller.value[kEsp] = frame.cfa;
  frame.registers = caller;
  return true;
}

}  // namespace kq::unwind
