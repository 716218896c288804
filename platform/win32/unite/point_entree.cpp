// The call that keeps the stack whole whatever the callee takes off it (see
// point_entree.h). Only 32-bit Windows has two conventions; elsewhere this
// file holds nothing.
#include "point_entree.h"

#if defined(APPEL_CONVENTION_LIBRE)
// The stack pointer is kept in EDI across the call (the callee keeps it in
// either convention), so a callee that took its arguments off changes
// nothing. The words are copied onto a 16-byte aligned area, as GCC-built
// callees expect for their own locals.
//
// The floating-point state is put back as the driver needs it, whatever the
// callee left: a function the driver declares void may return a real, left
// on the x87 stack (eight such calls and every real after is NaN); a
// library may use MMX without EMMS (every x87 register then taken), change
// the x87 control word or MXCSR (rounding, precision, unmasked exceptions)
// or leave the direction flag set (memcpy then copies backwards). The two
// control words are saved before the call, below the arguments' area;
// after it FNCLEX drops any exception the callee left pending (so that no
// later instruction raises it), EMMS frees every x87 register, the control
// words are reloaded and CLD clears the direction flag. None of these
// touches EAX or EDX, the callee's result. A few tens of cycles per call.
asm(R"(
    .text
    .globl _appel_point_brut
    .def _appel_point_brut; .scl 2; .type 32; .endef
_appel_point_brut:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $8, %esp
    fnstcw 4(%esp)
    stmxcsr (%esp)
    movl 8(%ebp), %eax
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
    leal 0(,%ecx,4), %edx
    subl %edx, %esp
    andl $-16, %esp
    xorl %edx, %edx
1:
    cmpl %ecx, %edx
    jae 2f
    movl (%esi,%edx,4), %ebx
    movl %ebx, (%esp,%edx,4)
    incl %edx
    jmp 1b
2:
    call *%eax
    movl %edi, %esp
    fnclex
    emms
    fldcw 4(%esp)
    ldmxcsr (%esp)
    cld
    addl $8, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
