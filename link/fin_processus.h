// The one way the program ends once its link's life is over or can no
// longer end by itself.
#ifndef LINK_FIN_PROCESSUS_H
#define LINK_FIN_PROCESSUS_H

#include <windows.h>

// Flushes what the program wrote on its standard streams, then ends the
// process with `statut` at once.
[[noreturn]] void terminer_processus(UINT statut);

#endif
