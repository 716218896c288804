// The host's side that every OS shares: a listening link, the installation
// stream, calls. The driver program's process is in processus_posix.cpp or
// processus_windows.cpp.
#include "hote.h"

#include <string>

#include "interne.h"
#include "processus.h"

namespace hote {

long prise_brute(MLINK l) {
  if (!l || l->casse || l->prise == prise::invalide) return -1;
  // Covers each stage where bytes can wait: unframed input, a partial header or payload, queued
  // frames, the current token, then the frame being built and those not yet sent. A caller using
  // the bare socket would miss whatever remained there.
  const bool vide = l->brut_debut == l->brut_fin && l->nb_entete == 0 && !l->dans_charge &&
                    l->file.empty() && !l->jeton_pret && l->pos >= l->courante.taille &&
                    l->trame.taille <= mlk::ENTETE && l->a_ecrire == 0 &&
                    l->pret.taille == l->pret_pos;
  return vide ? static_cast<long>(l->prise) : -1;
}

MLINK ecouter(MLENV env, int* erreur) {
  // Writable arrays, since argv takes char* and string literals are const.
  char a0[] = "hote", a1[] = "-linkmode", a2[] = "listen", a3[] = "-linkname", a4[] = "0",
       a5[] = "-linkprotocol", a6[] = "TCPIP";
  char* argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
  return MLOpenArgcArgv(env, 7, argv, erreur);
}

int port(MLINK lien) { return lien ? lien->port : 0; }

std::vector<std::string> commande_du_pilote(const std::vector<std::string>& commande, int port) {
  if (commande.empty() || commande[0].empty() || port <= 0 || port > 65535) return {};
  std::vector<std::string> arguments = commande;
  arguments.insert(arguments.end(),
                   {"-linkmode", "connect", "-linkname", std::to_string(port) + "@127.0.0.1",
                    "-linkprotocol", "TCPIP"});
  return arguments;
}

namespace {

// One expression of the installation stream; *fin when it is the symbol End.
bool passer_expression(MLINK l, bool* fin) {
  const char* s;
  switch (MLGetNext(l)) {
    case MLTKFUNC: {
      long n;
      if (!MLGetArgCount(l, &n) || !MLGetSymbol(l, &s)) return false;
      MLDisownSymbol(l, s);
      // Receives the End flag of nested expressions and is dropped: only a top-level End finishes
      // the stream.
      bool f;
      for (long k = 0; k < n; ++k)
        if (!passer_expression(l, &f)) return false;
      return true;
    }
    case MLTKSYM:
      if (!MLGetSymbol(l, &s)) return false;
      *fin = std::string(s) == "End";
      MLDisownSymbol(l, s);
      return true;
    case MLTKSTR:
      if (!MLGetString(l, &s)) return false;
      MLDisownString(l, s);
      return true;
    case MLTKINT: {
      int v;
      return MLGetInteger(l, &v) != 0;
    }
    // Reals, like errors, end up here and make the whole stream fail.
    default:
      return false;
  }
}

}  // namespace

bool passer_installation(MLINK lien) {
  bool fin = false;
  while (!fin)
    if (!passer_expression(lien, &fin)) return false;
  return true;
}

// The packet has two slots, the number and one expression, so `arguments` must write exactly one
// or MLEndPacket refuses.
bool appeler(MLINK lien, int numero, const std::function<bool(MLINK)>& arguments) {
  return MLPutFunction(lien, "CallPacket", 2) && MLPutInteger(lien, numero) && arguments(lien) &&
         MLEndPacket(lien);
}

bool repond_un(MLINK lien) {
  int v = 0;
  const bool un = MLNextPacket(lien) == RETURNPKT && MLGetType(lien) == MLTKINT &&
                  MLGetInteger(lien, &v) && v == 1;
  // Runs whatever was read, so that leftovers of this reply are not taken for the next one.
  MLNewPacket(lien);
  return un;
}

}  // namespace hote
