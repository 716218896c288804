// The call that keeps the stack whole whatever the callee takes off it (see
// point_entree.h). Only 32-bit Windows has two conventions; elsewhere this
// file holds nothing.
#include "point_entree.h"

#if defined(APPEL_CONVENTION_LIBRE)
// The stack pointer is kept in EDI across the call (the callee keeps it in
// either convention), so a callee that took its arguments off changes
// nothing. The words are copied onto a 16-byte aligned area, as GCC-built
// callees expect for their own locals.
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
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
