// A thread may be inside a unit's library when the program ends: a
// background acquisition is never joined, a blocking call may be stuck, and
// the watchdog ends the program for that very reason. ExitProcess would kill
// that thread and then run every library's detach code, and a library whose
// detach waits for a lock the killed thread held never lets the process
// go. TerminateProcess on the process itself runs no detach code: what
// must outlive the process is flushed first (our standard streams; the
// recorders write each trace line through at once).
#include "fin_processus.h"

#include <cstdio>

void terminer_processus(UINT statut) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), statut);
  // Not reached: the call ends the calling thread with the others. Should
  // it fail, the ordinary end is still better than going on.
  ExitProcess(statut);
}
