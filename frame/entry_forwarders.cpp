// entry_forwarders.cpp: the 35 exported entries "<id>".
//
// Each entry jumps to the kernel in its EntryTable slot. A tail jump forwards every argument and
// the result untouched whatever the signature (integer and vector registers and the stack are left
// as the host set them), for the cost of one indirect jump. A null slot means the host called the
// entry before rerez.initialize; that is reported instead of jumping to address 0.
#include "frame/entry_table.h"

#if defined(__APPLE__)
#define REREZ_ASM_FUNCTION_TYPE(name)
#define REREZ_ASM_FUNCTION_SIZE(name)
#else
#define REREZ_ASM_FUNCTION_TYPE(name) ".type " REREZ_ASM_NAME(name) ", @function\n"
#define REREZ_ASM_FUNCTION_SIZE(name) ".size " REREZ_ASM_NAME(name) ", . - " REREZ_ASM_NAME(name) "\n"
#endif

#define REREZ_FORWARDER(number, id)                                                          \
  __asm__(".text\n"                                                                          \
          ".p2align 4\n"                                                                     \
          ".globl " REREZ_ASM_NAME(id) "\n"                                                  \
          REREZ_ASM_FUNCTION_TYPE(id)                                                        \
          REREZ_ASM_NAME(id) ":\n"                                                           \
          "  movq " REREZ_ASM_PREFIX "rerezEntryTable+8*" #number "-8(%rip), %rax\n"         \
          "  testq %rax, %rax\n"                                                             \
          "  jz 1f\n"                                                                        \
          "  jmpq *%rax\n"                                                                   \
          "1:\n"                                                                             \
          "  movl $" #number ", %edi\n"                                                      \
          "  jmp " REREZ_ASM_PREFIX "rerezEntryCalledBeforeInitialize\n"                     \
          REREZ_ASM_FUNCTION_SIZE(id));
#define REREZ_FORWARDER_JOB(number, id, Name, Kernel, kind, services) REREZ_FORWARDER(number, id)
#define REREZ_FORWARDER_FN(number, id, Kernel, services, Result, params) REREZ_FORWARDER(number, id)
REREZ_ENTRIES(REREZ_FORWARDER_JOB, REREZ_FORWARDER_FN)
