// The link's life: opened from the command line, installed, answered until
// it ends or the program is told to stop, then closed.
#include "lien.h"

std::atomic<int32_t> fin_demandee{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

MLENV environnement_ml = nullptr;

namespace {

int statut_sortie() { return fin_demandee.load() ? 0 : 1; }

void liberer_environnement() {
  MLDeinitialize(environnement_ml);
  environnement_ml = nullptr;
}

}  // namespace

// Runs inside every blocking call of the link: the window's messages keep
// flowing, and an end asked for meanwhile stops the wait.
int fonction_attente(MLINK, MLYieldParameters) {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return fin_demandee.load();
}

// Interrupt and abort never cut a command short: only terminate counts.
void gestionnaire_messages(MLINK, int message, int) {
  if (message == MLTerminateMessage) fin_demandee.store(1);
}

int executer_lien(int argc, char** argv) {
  if (environnement_ml == nullptr) {
    environnement_ml = MLInitialize(nullptr);
    if (environnement_ml == nullptr) return statut_sortie();
  }

  int erreur = MLEOK;
  MLINK lien = MLOpenArgcArgv(environnement_ml, argc, argv, &erreur);
  if (lien == nullptr) {
    const char* texte = MLErrorString(environnement_ml, erreur);
    MLAlert(environnement_ml, texte ? texte : "Erreur : lien impossible a ouvrir");
    liberer_environnement();
    return statut_sortie();
  }

  retitrer_fenetre(fenetre_icone, MLName(lien));
  MLSetYieldFunction(lien, fonction_attente);
  MLSetMessageHandler(lien, gestionnaire_messages);

  if (installer_definitions(lien)) {
    int type = repondre_appels(lien);
    while (type == RESUMEPKT && refuser_frontal(lien)) type = repondre_appels(lien);
  }

  MLClose(lien);
  liberer_environnement();
  return statut_sortie();
}

int repondre_appels(MLINK lien) {
  int type = 0;
  if (fin_demandee.load()) return type;
  // The error check reads the socket: after a call answered in full it would
  // cost a system call per call for nothing, since the next MLNextPacket
  // reports whatever happened since (a peer gone makes it return 0 at once).
  bool verifier = true;
  for (;;) {
    if (verifier && MLError(lien) != MLEOK) return type;
    type = MLNextPacket(lien);
    if (type != CALLPKT) return type;
    verifier = !traiter_appel(lien);
    if (verifier) type = 0;
    if (fin_demandee.load()) return type;
  }
}

namespace {

// Module[{me = $ParentLink}, $ParentLink = <the resume packet's link>;
//   Message[$ParentLink::notfe, me]; me], for the kernel to evaluate.
bool envoyer_refus(MLINK lien) {
  return MLPutFunction(lien, "EvaluatePacket", 1) && MLPutFunction(lien, "Module", 2) &&
         MLPutFunction(lien, "List", 1) && MLPutFunction(lien, "Set", 2) &&
         MLPutSymbol(lien, "me") && MLPutSymbol(lien, "$ParentLink") &&
         MLPutFunction(lien, "CompoundExpression", 3) && MLPutFunction(lien, "Set", 2) &&
         MLPutSymbol(lien, "$ParentLink") && MLTransferExpression(lien, lien) &&
         MLPutFunction(lien, "Message", 2) && MLPutFunction(lien, "MessageName", 2) &&
         MLPutSymbol(lien, "$ParentLink") && MLPutString(lien, "notfe") &&
         MLPutSymbol(lien, "me") && MLPutSymbol(lien, "me") && MLEndPacket(lien);
}

}  // namespace

// A resume packet offers us the front end's part; we hand $ParentLink to the
// link it names and say so with the message "notfe".
int refuser_frontal(MLINK lien) {
  // A failed write leaves the link in error: the reading below then ends at
  // once and the result says so.
  static_cast<void>(envoyer_refus(lien));
  int type;
  while ((type = MLNextPacket(lien)) != 0 && type != SUSPENDPKT) MLNewPacket(lien);
  MLNewPacket(lien);
  return MLError(lien) == MLEOK ? 1 : 0;
}
