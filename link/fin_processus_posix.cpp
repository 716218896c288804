// POSIX: a fault ends the process with its signal, and no system box can
// hold the program; the console reports the status as a signal.
#include "fin_processus.h"

void installer_fin_sur_faute() {}
