// Every name the driver may use, from the header alone.
#include "mathlink.h"

int essai(MLINK lien) {
  const int constantes[] = {
      CALLPKT,        SUSPENDPKT, RESUMEPKT, MLTerminateMessage, MLInterruptMessage,
      MLAbortMessage, MLTKSTR};
  static_cast<void>(constantes);
  return MLError(lien) == 0 && MLNextPacket(lien) == CALLPKT;
}
