// The one way the program ends once its link's life is over or can no
// longer end by itself.
#ifndef LINK_FIN_PROCESSUS_H
#define LINK_FIN_PROCESSUS_H

#include <windows.h>

// Flushes what the program wrote on its standard streams, then ends the
// process with `statut` at once.
[[noreturn]] void terminer_processus(UINT statut);

// The statuses of a process ended by a fault (an access violation, an
// illegal instruction, a floating-point trap...) that nothing handled:
// inside a unit's library (its file is SP5.dll, SYSAMPCI.dll, or any file
// of the program's folder but the program: the vendor's own dependencies,
// a recorder and the library behind it), or elsewhere (the program itself,
// a system library). The console says which from the status.
inline constexpr UINT STATUT_FAUTE_BIBLIOTHEQUE = 4;
inline constexpr UINT STATUT_FAUTE = 5;

// Before anything else: no box of the loader or of the system waits for a
// click (a library that is missing or faults would otherwise hold the
// program, and the host with it), and a fault that nothing handles, in any
// thread, ends the process with a French text through MLAlert (standard
// error, or the program's box when started from the desktop) and one of
// the statuses above. On POSIX a fault ends the process with its signal,
// which the console reports as such: nothing to install.
void installer_fin_sur_faute();

#endif
