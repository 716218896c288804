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
// control words are saved before the call, below the arguments' area. After
// it: CLD; an exception the callee left pending (the status word's ES bit)
// is dropped with FNCLEX, so that no later instruction raises it; EMMS
// frees every x87 register (a real left, MMX used; cheaper than asking
// FXAM whether it is needed); each control word is read again and
// reloaded only where it differs, since loading one costs tens of cycles.
// A clean call costs about 11 ns more than without (measured under Wine,
// 13.7 against 2.4 ns for a call that does nothing), most of it the two
// STMXCSR; the SP5 driver calls LireFifo a thousand times per full
// acquisition. ESI holds the callee's EAX meanwhile (FNSTSW writes AX);
// EDX is not touched.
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
    subl $16, %esp
    stmxcsr (%esp)
    fnstcw 4(%esp)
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
    movl %eax, %esi
    cld
    fnstsw %ax
    testb $0x80, %al
    jz 3f
    fnclex
3:
    emms
    fnstcw 12(%esp)
    movw 4(%esp), %cx
    cmpw 12(%esp), %cx
    je 5f
    fldcw 4(%esp)
5:
    stmxcsr 8(%esp)
    movl 8(%esp), %ecx
    cmpl (%esp), %ecx
    je 6f
    ldmxcsr (%esp)
6:
    movl %esi, %eax
    addl $16, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
