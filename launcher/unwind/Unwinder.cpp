// The unwinder that C++ exceptions use in the 32-bit launcher, in place of
// the compiler's, which would be about a third of the image: the _Unwind_*
// entry points of the C++ ABI for one module on one thread.
//
// A throw walks the stack twice, as the ABI lays down: first to find the
// frame whose handler takes the exception, without changing anything, then
// again from the throw to run each frame's clean-ups and finally the handler.
// The C++ runtime's personality routine decides per frame; this file finds
// the frames (CallFrames) and moves the processor into the one chosen. A
// frame the tables cannot describe ends the walk: the exception counts as
// uncaught and the program ends through std::terminate.
#include <unwind.h>

#include <cstdlib>

#include "launcher/unwind/CallFrames.h"

using kq::unwind::Frame;
using kq::unwind::Registers;
using kq::unwind::Word;

// The personality routine sees a frame only through the functions below.
struct _Unwind_Context : Frame {};

// Loads the frame's registers and continues there; in the assembly below.
extern "C" [[noreturn]] void kq_unwind_install(const Registers* registers);

namespace {

using Personality = _Unwind_Reason_Code (*)(int, _Unwind_Action, _Unwind_Exception_Class,
                                            _Unwind_Exception*, _Unwind_Context*);

enum class Entry : int { kRaise, kResume, kResumeOrRethrow };

_Unwind_Reason_Code CallPersonality(_Unwind_Context& context, _Unwind_Action actions,
                                    _Unwind_Exception* exception) {
  const auto personality = reinterpret_cast<Personality>(context.personality);
  return personality(1, actions, exception->exception_class, exception, &context);
}

// The first walk: finds the handler's frame and notes its frame address in
// the exception, where the second walk and _Unwind_Resume look for it.
_Unwind_Reason_Code Search(_Unwind_Context context, _Unwind_Exception* exception) {
  for (;;) {
    if (!kq::unwind::DescribeFrame(context)) return _URC_END_OF_STACK;
    if (context.personality) {
      const _Unwind_Reason_Code code = CallPersonality(context, _UA_SEARCH_PHASE, exception);
      if (code == _URC_HANDLER_FOUND) break;
      if (code != _URC_CONTINUE_UNWIND) return _URC_FATAL_PHASE1_ERROR;
    }
    if (!kq::unwind::StepToCaller(context)) return _URC_END_OF_STACK;
  }
  exception->private_1 = 0;
  exception->private_2 = context.cfa;
  return _URC_NO_REASON;
}

// The second walk: runs clean-ups up to the handler, entering each frame that
// has one. Every frame was seen by the first walk, so failing here means the
// stack changed under the unwinder.
[[noreturn]] void Unwind(_Unwind_Context context, _Unwind_Exception* exception) {
  for (;;) {
    if (!kq::unwind::DescribeFrame(context)) std::abort();
    const bool handlerFrame = context.cfa == exception->private_2;
    if (context.personality) {
      const _Unwind_Reason_Code code = CallPersonality(
          context, _UA_CLEANUP_PHASE | (handlerFrame ? _UA_HANDLER_FRAME : 0), exception);
      if (code == _URC_INSTALL_CONTEXT) {
        // The landing pad runs with the arguments of the call it follows
        // already taken off the stack.
        Registers target = context.registers;
        target.value[kq::unwind::kEsp] += context.argsSize;
        kq_unwind_install(&target);
      }
      if (code != _URC_CONTINUE_UNWIND) std::abort();
    }
    if (handlerFrame || !kq::unwind::StepToCaller(context)) std::abort();
  }
}

}  // namespace

// Called by the assembly entries with the registers of their caller as they
// are when the call returns. Returns only when the exception is not caught.
extern "C" [[gnu::used]] _Unwind_Reason_Code kq_unwind(_Unwind_Exception* exception,
                                                     const Registers* caller, Entry entry) {
  _Unwind_Context context{};
  context.registers = *caller;
  // Forced unwinding is never started here, so a rethrow is a new raise.
  if (entry != Entry::kResume) {
    const _Unwind_Reason_Code code = Search(context, exception);
    if (code != _URC_NO_REASON) return code;
  }
  Unwind(context, exception);
}

// The entries save the caller's registers in a record laid out as Registers
// (eax, ecx, edx, ebx, esp, ebp, esi, edi, eip) on a 16-byte aligned stack
// and pass it on; the scratch registers are recorded as zero.
// kq_unwind_install leaves the values the handler expects in eax and edx and
// its return address just below the target stack, which lies above every
// frame the unwinder uses, and returns into the handler.
asm(R"(
    .text
    .globl __Unwind_RaiseException
__Unwind_RaiseException:
    movl $0, %ecx
    jmp Lkq_unwind_entry
    .globl __Unwind_Resume
__Unwind_Resume:
    movl $1, %ecx
    jmp Lkq_unwind_entry
    .globl __Unwind_Resume_or_Rethrow
__Unwind_Resume_or_Rethrow:
    movl $2, %ecx
Lkq_unwind_entry:
    movl %esp, %eax
    andl $-16, %esp
    subl $64, %esp
    movl %eax, 52(%esp)
    movl $0, 16(%esp)
    movl $0, 20(%esp)
    movl $0, 24(%esp)
    movl %ebx, 28(%esp)
    leal 4(%eax), %edx
    movl %edx, 32(%esp)
    movl %ebp, 36(%esp)
    movl %esi, 40(%esp)
    movl %edi, 44(%esp)
    movl (%eax), %edx
    movl %edx, 48(%esp)
    movl %ecx, 8(%esp)
    leal 16(%esp), %edx
    movl %edx, 4(%esp)
    movl 4(%eax), %edx
    movl %edx, (%esp)
    call _kq_unwind
    movl 52(%esp), %esp
    ret

    .globl _kq_unwind_install
_kq_unwind_install:
    movl 4(%esp), %ecx
    movl 16(%ecx), %edx
    movl 32(%ecx), %eax
    movl %eax, -4(%edx)
    movl 8(%ecx), %eax
    movl %eax, -8(%edx)
    movl (%ecx), %eax
    movl %eax, -12(%edx)
    movl 12(%ecx), %ebx
    movl 20(%ecx), %ebp
    movl 24(%ecx), %esi
    movl 28(%ecx), %edi
    leal -12(%edx), %esp
    popl %eax
    popl %edx
    ret
)");

extern "C" {

_Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class,
                                         _Unwind_Exception*, _Unwind_Context*);

// Link-time optimisation gives the C language's personality routine to
// functions whose clean-ups appear only once calls are inlined across files.
// Their tables have the C++ layout and hold clean-ups only, which the C++
// routine runs the same way; the C routine would be one more module.
_Unwind_Reason_Code __gcc_personality_v0(int version, _Unwind_Action actions,
                                         _Unwind_Exception_Class exceptionClass,
                                         _Unwind_Exception* exception, _Unwind_Context* context) {
  return __gxx_personality_v0(version, actions, exceptionClass, exception, context);
}

// Called by the start-up code with the module's table section.
void __register_frame_info(const void* begin, void*) {
  kq::unwind::RegisterTables(begin);
}
void* __deregister_frame_info(const void* begin) {
  kq::unwind::UnregisterTables(begin);
  return nullptr;
}

void _Unwind_DeleteException(_Unwind_Exception* exception) {
  if (exception->exception_cleanup) {
    exception->exception_cleanup(_URC_FOREIGN_EXCEPTION_CAUGHT, exception);
  }
}

_Unwind_Word _Unwind_GetGR(_Unwind_Context* context, int index) {
  if (static_cast<unsigned>(index) >= kq::unwind::kRegisterCount) return 0;
  return context->registers.value[index];
}
void _Unwind_SetGR(_Unwind_Context* context, int index, _Unwind_Word value) {
  if (static_cast<unsigned>(index) < kq::unwind::kRegisterCount) {
    context->registers.value[index] = value;
  }
}
_Unwind_Ptr _Unwind_GetIP(_Unwind_Context* context) {
  return context->registers.value[kq::unwind::kEip];
}
_Unwind_Ptr _Unwind_GetIPInfo(_Unwind_Context* context, int* beforeInstruction) {
  *beforeInstruction = 0;
  return context->registers.value[kq::unwind::kEip];
}
void _Unwind_SetIP(_Unwind_Context* context, _Unwind_Ptr address) {
  context->registers.value[kq::unwind::kEip] = address;
}
_Unwind_Word _Unwind_GetCFA(_Unwind_Context* context) {
  return context->cfa;
}
void* _Unwind_GetLanguageSpecificData(_Unwind_Context* context) {
  return const_cast<unsigned char*>(context->lsda);
}
_Unwind_Ptr _Unwind_GetRegionStart(_Unwind_Context* context) {
  return context->regionStart;
}
// The tables of this target use no text- or data-relative pointers.
_Unwind_Ptr _Unwind_GetDataRelBase(_Unwind_Context*) {
  return 0;
}
_Unwind_Ptr _Unwind_GetTextRelBase(_Unwind_Context*) {
  return 0;
}

}  // extern "C"
