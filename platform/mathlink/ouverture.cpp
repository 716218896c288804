// Environment, opening a link from its arguments, error texts, the link's
// state calls, and the splitting of a command line.
#include <cstdio>
#include <new>

#include "interne.h"

using namespace mlk;

namespace {

// Folds ASCII letters only, without regard to locale. The loop stops at the end of the shorter
// string, so the last test is what keeps "connect" from matching "connecter".
bool egal_sans_casse(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// A value quoted in an error text, cut so that the text stays short.
std::string cite(const char* v) {
  std::string s(v);
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return "\"" + s + "\"";
}

// Digits only: an empty text, a sign or a blank fails. The limit of five characters keeps v at
// 99999 at most, so the sum cannot overflow before the range test; "65536" is refused there. *port
// is written only on success.
bool lire_port(const std::string& s, std::uint16_t* port) {
  if (s.empty() || s.size() > 5) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > 65535) return false;
  *port = static_cast<std::uint16_t>(v);
  return true;
}

// A loopback host: localhost or 127.x.y.z.
bool lire_hote(const std::string& s, std::uint32_t* ip) {
  if (egal_sans_casse(s.c_str(), "localhost")) {
    *ip = 0x7f000001u;
    return true;
  }
  std::uint32_t v = 0;
  int octets = 0;
  std::size_t i = 0;
  while (octets < 4) {
    std::size_t debut = i;
    unsigned x = 0;
    // At most three digits are taken per octet, so x stays below 1000. A fourth digit is left in
    // place and fails the test for a dot, or the end test after the last octet.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - debut < 3)
      x = x * 10 + unsigned(s[i++] - '0');
    if (i == debut || x > 255) return false;
    v = v << 8 | x;
    ++octets;
    if (octets < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  if (i != s.size() || (v >> 24) != 127) return false;
  *ip = v;
  return true;
}

// Common exit of a failed opening: gives the code to the caller and keeps the detailed text in the
// environment, where MLErrorString finds it. A later failure overwrites it. The null result lets
// the caller fail in a single return statement.
MLINK echec(MLENV env, int* erreur, int code, std::string detail) {
  if (erreur) *erreur = code;
  if (env) {
    env->code_detail = code;
    env->detail = std::move(detail);
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Each successful call holds one prise::initialiser, given back by MLDeinitialize, or here when
// the allocation fails.
MLENV MLInitialize(void*) {
  if (!prise::initialiser()) return nullptr;
  MLENV env = new (std::nothrow) ml_environnement;
  if (!env) prise::terminer();
  return env;
}

// Links hold a bare pointer to their environment and are not closed here, so close them first.
// Texts that MLErrorString took from env->detail die with it too.
void MLDeinitialize(MLENV env) {
  if (!env) return;
  delete env;
  prise::terminer();
}

MLINK MLOpenArgcArgv(MLENV env, int argc, char** argv, int* erreur) {
  if (erreur) *erreur = MLEOK;
  if (!env) {
    if (erreur) *erreur = MLEINIT;
    return nullptr;
  }
  const char* mode = nullptr;
  const char* nom = nullptr;
  const char* protocole = nullptr;
  // Every entry is looked at, the first one too: a vector split from a
  // command line may start with the link arguments themselves.
  for (int i = 0; argv && i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    // cible points at the variable that receives the value, so one path serves the three options.
    // Unknown arguments are passed over, and an option given twice keeps its last value.
    const char** cible = egal_sans_casse(a, "-linkmode")       ? &mode
                         : egal_sans_casse(a, "-linkname")     ? &nom
                         : egal_sans_casse(a, "-linkprotocol") ? &protocole
                                                               : nullptr;
    if (!cible) continue;
    // The next entry is taken as the value whatever it looks like: after -linkname, even
    // "-linkmode" would become the name.
    if (i + 1 >= argc || !argv[i + 1])
      return echec(env, erreur, MLEARGV, std::string("Erreur : valeur manquante apres ") + a);
    *cible = argv[++i];
  }
  if (!mode)
    return echec(env, erreur, MLEARGV, "Erreur : argument -linkmode manquant (connect ou listen)");
  bool ecoute;
  if (egal_sans_casse(mode, "connect")) {
    ecoute = false;
  } else if (egal_sans_casse(mode, "listen")) {
    ecoute = true;
  } else {
    return echec(env, erreur, MLEARGV,
                 "Erreur : -linkmode vaut " + cite(mode) + ", connect ou listen attendu");
  }
  if (!protocole)
    return echec(env, erreur, MLEARGV, "Erreur : argument -linkprotocol manquant (TCPIP)");
  if (!egal_sans_casse(protocole, "TCPIP"))
    return echec(env, erreur, MLEARGV,
                 "Erreur : -linkprotocol vaut " + cite(protocole) + ", seul TCPIP est connu");
  if (!nom)
    return echec(env, erreur, MLEARGV,
                 ecoute ? "Erreur : argument -linkname manquant (PORT)"
                        : "Erreur : argument -linkname manquant (PORT@127.0.0.1)");
  std::string texte(nom);
  // Without an @, find gives npos and substr keeps the whole text: "5000" is then a port alone,
  // and ip stays at 127.0.0.1.
  std::size_t arobase = texte.find('@');
  std::string texte_port = texte.substr(0, arobase);
  std::uint16_t port = 0;
  std::uint32_t ip = 0x7f000001u;
  // Port 0 passes only when listening, where it asks the system for a free port; there is nothing
  // to connect to on port 0.
  if (!lire_port(texte_port, &port) || (!ecoute && port == 0))
    return echec(env, erreur, MLEARGV,
                 "Erreur : -linkname vaut " + cite(nom) +
                     (ecoute ? ", PORT attendu (0 a 65535)"
                             : ", PORT@127.0.0.1 attendu (PORT de 1 a 65535)"));
  if (arobase != std::string::npos && !lire_hote(texte.substr(arobase + 1), &ip))
    return echec(env, erreur, MLEARGV,
                 "Erreur : -linkname vaut " + cite(nom) +
                     ", l'hote doit etre l'adresse locale 127.0.0.1 (ou localhost)");

  auto l = std::unique_ptr<ml_lien>(new (std::nothrow) ml_lien);
  if (!l) return echec(env, erreur, MLEMEM, "Erreur : memoire insuffisante pour ouvrir le lien");
  l->env = env;
  l->ecoute = ecoute;
  std::string detail;
  if (ecoute) {
    // Receives the port actually bound in l->port, which differs from the requested one when that
    // was 0.
    l->prise_ecoute = prise::ecouter(port, &l->port, &detail);
    if (l->prise_ecoute == prise::invalide)
      return echec(env, erreur, MLECONNECT,
                   "Erreur : ecoute impossible sur 127.0.0.1 port " + texte_port + " : " + detail);
    // The name is rebuilt from the bound port so that a peer can use it: "0@localhost" bound to
    // 50123 becomes "50123@localhost". In this mode the host serves only in the name; ecouter is
    // given just the port.
    l->nom = std::to_string(l->port) + (arobase == std::string::npos ? "" : texte.substr(arobase));
  } else {
    l->prise = prise::connecter(ip, port, &detail);
    if (l->prise == prise::invalide)
      return echec(env, erreur, MLECONNECT,
                   "Erreur : connexion impossible a " + texte + " : " + detail);
    l->port = port;
    l->nom = texte;
    if (!connecter_si_besoin(l.get()))
      return echec(env, erreur, MLEMEM, "Erreur : memoire insuffisante pour ouvrir le lien");
  }
  // Ownership passes to the caller, who ends it with MLClose. Until here the unique_ptr frees the
  // structure on every early return.
  return l.release();
}

void MLClose(MLINK l) {
  if (!l) return;
  if (l->prise != prise::invalide) {
    // What the peer sent and we never read would make the system reset the
    // connection, and the peer could lose our last reply: drain it first.
    std::uint8_t poubelle[4096];
    // Stops as soon as a read brings nothing, and after 256 reads of 4096 bytes (1 MiB) at the
    // latest, so a peer that keeps sending cannot hold up the close.
    for (int k = 0; k < 256 && prise::recevoir(l->prise, poubelle, sizeof poubelle) > 0; ++k) {}
    prise::fermer(l->prise);
  }
  prise::fermer(l->prise_ecoute);
  delete l;
}

// The detailed text is given only while the code asked for equals that of the environment's last
// failed opening; other codes get a fixed text. The detailed pointer holds only until the next
// failed opening or MLDeinitialize.
const char* MLErrorString(MLENV env, long erreur) {
  if (env && erreur != MLEOK && erreur == env->code_detail && !env->detail.empty())
    return env->detail.c_str();
  switch (erreur) {
    case MLEOK:
      return "pas d'erreur";
    case MLEDEAD:
      return "Erreur : le lien est rompu (le correspondant a ferme la connexion)";
    case MLEGBAD:
      return "Erreur : flux du lien illisible ou corrompu";
    case MLEGSEQ:
      return "Erreur : lecture hors sequence (l'expression recue n'est pas du type attendu)";
    case MLEPBTK:
      return "Erreur : ecriture hors sequence (expression incomplete ou mal formee)";
    case MLEABORT:
      return "Erreur : attente abandonnee";
    case MLEMEM:
      return "Erreur : memoire insuffisante";
    case MLEARGV:
      return "Erreur : arguments du lien absents ou mal formes";
    case MLECONNECT:
      return "Erreur : connexion du lien impossible";
    case MLEINIT:
      return "Erreur : environnement du lien non initialise";
    case MLETOOBIG:
      return "Erreur : expression trop grande pour le lien";
    default:
      return "Erreur : erreur inconnue du lien";
  }
}

int MLAlert(MLENV, const char* message) {
  prise::alerter(message ? message : "");
  return 1;
}

const char* MLName(MLINK l) { return l ? l->nom.c_str() : ""; }

int MLSetYieldFunction(MLINK l, MLYieldFunctionObject f) {
  if (!l) return 0;
  l->attente = f;
  return 1;
}

int MLSetMessageHandler(MLINK l, MLMessageHandlerObject f) {
  if (!l) return 0;
  l->messages = f;
  return 1;
}

// Only l->prise is read, which the link's own thread no longer changes once
// connected: the state the reads keep belongs to that thread.
int MLPeerClosed(MLINK l) {
  if (!l || l->prise == prise::invalide) return 0;
  return prise::fermee_en_face(l->prise) ? 1 : 0;
}

std::intptr_t MLWaitDescriptor(MLINK l) {
  // A socket whose peer has closed stays readable, so a wait on it after fin_flux would wake at
  // once, over and over.
  if (!l || l->casse || l->prise == prise::invalide || l->fin_flux || l->octets_file > FILE_MAX)
    return -1;
  return static_cast<std::intptr_t>(l->prise);
}

int MLError(MLINK l) {
  if (!l) return MLEUNKNOWN;
  // Inside a callback (dans_rappel) the state is reported as it stands, without pumping again from
  // within the pump.
  if (!l->casse && l->prise != prise::invalide && !l->dans_rappel) {
    // This may itself break the link, hence the second look at casse. The end of the stream alone
    // is not yet an error: a queued frame, a ready token or unread bytes of the current frame put
    // it off, so a last reply can still be read.
    pomper(l, false);
    // The peer is gone and nothing it sent is left: the link is dead now,
    // not only at the next read.
    if (!l->casse && l->fin_flux && !l->dans_charge && l->file.empty() && !l->jeton_pret &&
        l->pos >= l->courante.taille)
      casser(l, MLEDEAD);
  }
  return l->erreur;
}

// The read position is not touched: after MLGetInteger met a string, MLGetString can read that
// same token once the error is cleared.
int MLClearError(MLINK l) {
  if (!l || l->casse) return 0;
  l->erreur = MLEOK;
  // A string left unfinished by the failed sequence is dropped.
  l->chaine_ouverte = false;
  l->morceaux.clear();
  return 1;
}

int MLConnect(MLINK l) {
  if (!l || l->erreur) return 0;
  // The order matters: envoyer_pret needs the connection and is not tried when connecter_si_besoin
  // fails.
  return connecter_si_besoin(l) && envoyer_pret(l) ? 1 : 0;
}

int MLReady(MLINK l) {
  if (!l || l->casse) return 0;
  // What is already in hand answers without touching the socket; only then is the queue refilled
  // and looked at.
  if (l->jeton_pret || l->pos < l->courante.taille) return 1;
  if (!l->dans_rappel) pomper(l, false);
  return l->file.empty() ? 0 : 1;
}

char** MLScanString(char** argv, char*** argv_fin, char** ligne, char** tampon, char* tampon_fin) {
  if (!argv || !argv_fin || !*argv_fin || !ligne || !tampon || !*tampon || !tampon_fin) return argv;
  char** limite = *argv_fin;
  char** entree = argv;
  char* texte = *ligne;
  char* dst = *tampon;
  auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (texte && *texte && entree < limite) {
    while (blanc(*texte)) ++texte;
    // Trailing blanks end the scan without making an entry, whereas a pair of quotes with nothing
    // between them makes an empty argument.
    if (!*texte) break;
    // Measure the argument first: it goes in whole or not at all.
    const char* p = texte;
    std::size_t longueur = 0;
    bool guillemets = false;
    // Quotes toggle grouping and are not counted: "a b"c is one argument of 4 characters and needs
    // 5 bytes with its NUL. A quote left open groups up to the end of the line.
    while (*p && (guillemets || !blanc(*p))) {
      if (*p == '"')
        guillemets = !guillemets;
      else
        ++longueur;
      ++p;
    }
    // Leaves texte at the start of the argument, so *ligne lets the caller resume there with a
    // larger buffer.
    if (static_cast<std::size_t>(tampon_fin - dst) < longueur + 1) break;
    *entree++ = dst;
    guillemets = false;
    for (; texte != p; ++texte) {
      if (*texte == '"')
        guillemets = !guillemets;
      else
        *dst++ = *texte;
    }
    *dst++ = '\0';
  }
  // With the blanks skipped, *ligne points at the final NUL exactly when the whole line was
  // consumed.
  if (texte) {
    while (blanc(*texte)) ++texte;
  }
  // The null entry is not counted in *argv_fin. When argv is full there is none, so take the count
  // from *argv_fin - argv.
  if (entree < limite) *entree = nullptr;
  *argv_fin = entree;
  *ligne = texte;
  *tampon = dst;
  return argv;
}

}  // extern "C"
