// A call of our own library that the host's is not known to offer: it must
// not compile against the header.
#include "mathlink.h"

int essai(MLINK lien) { return MLPeerClosed(lien); }
