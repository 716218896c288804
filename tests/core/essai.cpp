/*
 * Plays the device and both ends of the link, so the command layer runs in one process with no
 * hardware. A call leaves the host end in envoyer_appel, servir_appel hands it to the reader of
 * its number on the program end, and lire_reponse collects the answer at the host end; one thread
 * drives all three, so they must run in that order. The operations installed in can_etat add a
 * line to journal and answer as reglage says. This state is global, so remettre_a_zero separates
 * one test from the next, while the link stays open.
 */
#include "essai.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "commandes.h"
#include "hote.h"
#include "lecteurs.h"

reglage_essai reglage;
std::vector<std::string> journal;

namespace {

// %g keeps six significant digits and drops trailing zeros, so 10.0 is recorded as 10 and 10.5 as
// 10.5. The journal lines the tests expect depend on this form.
std::string nombre(double v) {
  char texte[64];
  std::snprintf(texte, sizeof texte, "%g", v);
  return texte;
}

// With n at 0 the result is {} and elements is not read.
template <class T>
std::string liste(const T* elements, int n) {
  std::string s = "{";
  for (int k = 0; k < n; ++k) s += (k ? "," : "") + nombre(elements[k]);
  return s + "}";
}

// The fold appends the fields from left to right, each after one space: "ecrire" with 1, -2.5, 2
// and 7.25 gives "ecrire 1 -2.5 2 7.25".
template <class... T>
std::string ligne(const char* nom, const T&... champs) {
  std::string s = nom;
  ((s += " " + champs), ...);
  return s;
}

// Common end of the operations. The call is recorded whatever the result, but the message is
// written only when the result is not 1, so a success leaves an earlier message in place.
int conclure(etat_can& e, std::string texte_journal) {
  journal.push_back(std::move(texte_journal));
  if (reglage.resultat != 1) ecrire_message(e, reglage.texte.c_str());
  return reglage.resultat;
}

// The letter is a template parameter so that each set has an ouvrir with its own address; the
// tests compare that pointer to tell which set is installed.
template <char lettre>
int ouvrir(etat_can& e) {
  const char nom[] = {'o', 'u', 'v', 'r', 'i', 'r', ' ', lettre, '\0'};
  const int r = conclure(e, nom);
  if (r == 1) e.ouvert = 1;
  return r;
}
int fermer(etat_can& e) {
  // Cleared before the result is looked at, so a close that reports failure also leaves the record
  // closed.
  e.ouvert = 0;
  return conclure(e, "fermer");
}
int config_entrees(etat_can& e, const int* v, int nv, const double* m, int nm, const int* d,
                   int nd) {
  e.nb_voies = nv;  // what a reconfiguration does to the record
  return conclure(e, ligne("config_entrees", liste(v, nv), liste(m, nm), liste(d, nd)));
}
int config_trigger(etat_can& e, int a, int b, double c, int d, int f, int g, int h) {
  return conclure(e, ligne("config_trigger", nombre(a), nombre(b), nombre(c), nombre(d), nombre(f),
                           nombre(g), nombre(h)));
}
int config_echantillon(etat_can& e, double t, int n) {
  e.nb_points = n;
  return conclure(e, ligne("config_echantillon", nombre(t), nombre(n)));
}
int acquerir(etat_can& e) {
  // The shape comes from reglage, not from the last configuration, and the data are held even when
  // the result reported is a failure.
  remplir(e, reglage.voies, reglage.trames);
  return conclure(e, "acquerir");
}
int acquerir_avec_sorties(etat_can& e, const double* a, int na, const double* b, int nb) {
  return conclure(e, ligne("acquerir_avec_sorties", liste(a, na), liste(b, nb)));
}
int config_sortie(etat_can& e, int s, double te, const double* v, int n, int rep) {
  return conclure(e, ligne("config_sortie", nombre(s), nombre(te), liste(v, n), nombre(rep)));
}
int declencher_sorties(etat_can& e, int a, int b) {
  return conclure(e, ligne("declencher_sorties", nombre(a), nombre(b)));
}
int stopper_sorties(etat_can& e, int a, int b) {
  return conclure(e, ligne("stopper_sorties", nombre(a), nombre(b)));
}
int activer_lecture(etat_can& e, const int* v, int n, int latch) {
  return conclure(e, ligne("activer_lecture", liste(v, n), nombre(latch)));
}
int lire(etat_can& e) {
  // Stored without a bound so that a test can leave 12 or -1 here; the loop below still writes
  // exactly MAX_VOIES values.
  e.nb_voies_lecture = reglage.nb_lecture;
  for (int k = 0; k < MAX_VOIES; ++k) e.tensions_lecture[k] = 0.5 * (k + 1);
  return conclure(e, "lire");
}
int desactiver_lecture(etat_can& e) { return conclure(e, "desactiver_lecture"); }
int ecrire(etat_can& e, int a, double b, int c, double d) {
  return conclure(e, ligne("ecrire", nombre(a), nombre(b), nombre(c), nombre(d)));
}
int lancer(etat_can& e) { return conclure(e, "lancer"); }
int lancer_avec_sorties(etat_can& e, const double* a, int na, const double* b, int nb) {
  return conclure(e, ligne("lancer_avec_sorties", liste(a, na), liste(b, nb)));
}

// The initialisers go by position and must follow the field order of operations_can_t. Several
// slots share a signature, such as acquerir and lancer, so swapping two of them would still
// compile.
template <char lettre>
constexpr operations_can_t ensemble() {
  return {ouvrir<lettre>,
          fermer,
          config_entrees,
          config_trigger,
          config_echantillon,
          acquerir,
          acquerir_avec_sorties,
          config_sortie,
          declencher_sorties,
          stopper_sorties,
          activer_lecture,
          lire,
          desactiver_lecture,
          ecrire,
          lancer,
          lancer_avec_sorties};
}

}  // namespace

const operations_can_t ensemble_a = ensemble<'a'>();
const operations_can_t ensemble_b = ensemble<'b'>();

// Position 2, frame 7 gives 207.5 as a voltage and -2007.25 as a time, so a reply that mixes up
// the arrays or the indices shows. Voltages stay distinct up to 100 frames; at frame 100, position
// 0 would equal position 1 at frame 0.
double tension_attendue(int position, int trame) { return 100.0 * position + trame + 0.5; }
double temps_attendu(int position, int trame) { return -(1000.0 * position + trame) - 0.25; }

void remplir(etat_can& etat, int voies, int trames) {
  if (!donnees_allouer(etat, voies, trames)) throw std::runtime_error("donnees_allouer");
  for (int i = 0; i < trames; ++i) {
    for (int j = 0; j < voies; ++j) {
      // Values are stored frame after frame: with 3 channels, channel 1 of frame 2 is at 2 * 3 + 1
      // = 7.
      etat.tensions[i * voies + j] = tension_attendue(j, i);
      etat.temps[i * voies + j] = temps_attendu(j, i);
    }
  }
  etat.nb_voies = voies;
  etat.nb_points = trames;
  // Stored last, with release order, so a thread that reads this count with acquire order also
  // sees the values it covers.
  etat.nb_points_acquis.store(trames, std::memory_order_release);
}

void remettre_a_zero() {
  etat_can& e = can_etat;
  donnees_liberer(e);
  e.table_sortie.reset();
  // Empty slots are what "nothing selected yet" looks like to the commands.
  e.operations_can = operations_can_t{};
  e.message[0] = '\0';
  e.ouvert = 0;
  e.nb_voies = 0;
  e.nb_points = 0;
  e.nb_points_acquis.store(0);
  e.en_cours.store(0);
  e.nb_voies_lecture = 0;
  allocateur_reponse = allouer_reponse_par_defaut;
  reglage = reglage_essai{};
  journal.clear();
}

// ---- arguments and replies ----

argument E(int v) {
  argument a;
  a.genre = argument::entier;
  a.e = v;
  return a;
}
argument R(double v) {
  argument a;
  a.genre = argument::reel;
  a.r = v;
  return a;
}
argument S(std::string v) {
  argument a;
  a.genre = argument::chaine;
  a.s = std::move(v);
  return a;
}
argument LE(std::vector<int> v) {
  argument a;
  a.genre = argument::entiers;
  a.le = std::move(v);
  return a;
}
argument LR(std::vector<double> v) {
  argument a;
  a.genre = argument::reels;
  a.lr = std::move(v);
  return a;
}
argument LX(std::vector<double> v, std::string s) {
  argument a;
  a.genre = argument::melange;
  a.lr = std::move(v);
  a.s = std::move(s);
  return a;
}

// Text is quoted and a symbol is not, so a failure message tells the string "$Failed" from the
// symbol. An array shows its dimensions only.
std::string decrire(const reponse& r) {
  std::ostringstream s;
  switch (r.genre) {
    case reponse::aucune:
      return "(aucune reponse)";
    case reponse::entier:
      s << r.entier_;
      break;
    case reponse::texte:
      s << '"' << r.texte_ << '"';
      break;
    case reponse::symbole:
      s << r.texte_;
      break;
    case reponse::autre:
      return "(expression inattendue)";
    case reponse::tableau:
      s << "tableau";
      for (long d : r.dimensions) s << " " << d;
      break;
  }
  return s.str();
}

namespace {

// A blocked call gives up after this long, so a broken test fails instead
// of hanging.
std::atomic<long long> echeance_ms{0};
long long maintenant_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// A non-zero return makes MathLink abandon the call that is waiting.
int attente(MLINK, MLYieldParameters) { return maintenant_ms() > echeance_ms.load() ? 1 : 0; }
void armer() { echeance_ms.store(maintenant_ms() + 10000); }

void mettre(MLINK l, const argument& a) {
  switch (a.genre) {
    case argument::entier:
      MLPutInteger(l, a.e);
      break;
    case argument::reel:
      MLPutReal(l, a.r);
      break;
    case argument::chaine:
      MLPutString(l, a.s.c_str());
      break;
    case argument::entiers:
      MLPutIntegerList(l, a.le.data(), static_cast<long>(a.le.size()));
      break;
    case argument::reels:
      MLPutRealList(l, a.lr.data(), static_cast<long>(a.lr.size()));
      break;
    case argument::melange:
      // The count includes the final string: LX({10}, "x") announces 2 elements. A wrong count
      // would leave the expression incomplete or overfull.
      MLPutFunction(l, "List", static_cast<int>(a.lr.size()) + 1);
      for (double v : a.lr) MLPutReal(l, v);
      MLPutString(l, a.s.c_str());
      break;
  }
}

// Indexed by the call number, so the order is part of the protocol; the readers share one type and
// the compiler would not notice a swap.
const lecteur_t lecteurs_par_numero[19] = {
    lire_can_ouvrir,
    lire_can_fermer,
    lire_can_config_entrees,
    lire_can_config_trigger,
    lire_can_config_echantillon,
    lire_can_acquerir,
    lire_can_lancer,
    lire_can_acquerir_avec_sorties,
    lire_can_lancer_avec_sorties,
    lire_can_entrees,
    lire_can_temps,
    lire_can_paquet,
    lire_can_config_sortie,
    lire_can_declencher_sorties,
    lire_can_stopper_sorties,
    lire_can_activer_lecture,
    lire_can_lire,
    lire_can_desactiver_lecture,
    lire_can_ecrire,
};

}  // namespace

boucle& la_boucle() {
  // Runs on the first call only. If it throws, the static stays uninitialised and the next call
  // tries again.
  static boucle b = [] {
    boucle n;
    n.env = MLInitialize(nullptr);
    if (n.env == nullptr) throw std::runtime_error("MLInitialize");
    int erreur = 0;
    n.hote = hote::ecouter(n.env, &erreur);
    if (n.hote == nullptr) throw std::runtime_error("hote::ecouter");
    // Must precede the yield functions: with the deadline still at 0, the first wait would give up
    // at once.
    armer();
    MLSetYieldFunction(n.hote, attente);
    std::string nom = std::to_string(hote::port(n.hote)) + "@127.0.0.1";
    std::vector<std::string> mots = {"essai", "-linkmode",     "connect", "-linkname",
                                     nom,     "-linkprotocol", "TCPIP"};
    std::vector<char*> argv;
    // Taken by reference, since argv must point into the strings of mots, which outlive the
    // thread.
    for (auto& m : mots) argv.push_back(m.data());
    // The connecting end in its own thread: neither end's connection may
    // wait for the other in one thread.
    std::thread programme([&] {
      int e = 0;
      n.programme = MLOpenArgcArgv(n.env, static_cast<int>(argv.size()), argv.data(), &e);
      if (n.programme != nullptr) {
        MLSetYieldFunction(n.programme, attente);
        MLConnect(n.programme);
      }
    });
    const int connecte = MLConnect(n.hote);
    // Joined before n.programme is read, because the other thread writes it, and also when the
    // host's own connection failed.
    programme.join();
    if (!connecte || n.programme == nullptr) throw std::runtime_error("boucle non connectee");
    return n;
  }();
  return b;
}

void envoyer_appel(int numero, const std::vector<argument>& arguments) {
  MLINK h = la_boucle().hote;
  armer();
  MLPutFunction(h, "CallPacket", 2);
  MLPutInteger(h, numero);
  MLPutFunction(h, "List", static_cast<int>(arguments.size()));
  for (const argument& a : arguments) mettre(h, a);
  MLEndPacket(h);
  // Without the flush the call could stay buffered, and the same thread would then wait on the
  // other end until the deadline.
  MLFlush(h);
}

int servir_appel() {
  MLINK p = la_boucle().programme;
  armer();
  int resultat = 0;
  int numero = -1;
  long n = -1;
  // The conditions consume the packet in the order it was written, and the number is bounded
  // before it serves as an index.
  if (MLNextPacket(p) == CALLPKT && MLGetInteger(p, &numero) && numero >= 0 && numero < 19 &&
      MLCheckFunction(p, "List", &n)) {
    lien_courant = p;
    resultat = lecteurs_par_numero[numero](p);
  }
  // A failed read leaves the link in an error state that blocks further writing, so it is cleared
  // before $Failed goes out. A reader that succeeds has already written its own reply.
  if (!resultat) {
    MLClearError(p);
    MLPutSymbol(p, "$Failed");
  }
  MLEndPacket(p);
  // Drops arguments the reader left unread, so the next call starts on a packet boundary.
  MLNewPacket(p);
  MLFlush(p);
  return resultat;
}

reponse lire_reponse() {
  MLINK h = la_boucle().hote;
  armer();
  reponse r;
  // No packet before the deadline, or a broken link, is reported as aucune.
  if (MLNextPacket(h) == 0) {
    MLClearError(h);
    return r;
  }
  switch (MLGetType(h)) {
    case MLTKINT: {
      int64_t v = 0;
      // The kind is set only once the value has been read, so a failed read also stays aucune.
      if (MLGetInteger64(h, &v)) {
        r.genre = reponse::entier;
        r.entier_ = v;
      }
      break;
    }
    case MLTKSTR: {
      const char* s = nullptr;
      if (MLGetString(h, &s)) {
        r.genre = reponse::texte;
        // Copied before the string is handed back to the link, which owns it.
        r.texte_ = s;
        MLDisownString(h, s);
      }
      break;
    }
    case MLTKSYM: {
      const char* s = nullptr;
      if (MLGetSymbol(h, &s)) {
        r.genre = reponse::symbole;
        r.texte_ = s;
        MLDisownSymbol(h, s);
      }
      break;
    }
    case MLTKPACKEDREAL: {
      double* d = nullptr;
      long* dims = nullptr;
      char** tetes = nullptr;
      long profondeur = 0;
      if (MLGetRealArray(h, &d, &dims, &tetes, &profondeur)) {
        r.genre = reponse::tableau;
        long total = 1;
        for (long k = 0; k < profondeur; ++k) {
          r.dimensions.push_back(dims[k]);
          total *= dims[k];
        }
        // A flat copy with the last index varying fastest, as reponse::a expects; dimensions 4 and
        // 5 give 20 values, and a zero dimension gives none.
        r.valeurs.assign(d, d + total);
        MLDisownRealArray(h, d, dims, tetes, profondeur);
      }
      break;
    }
    default:
      r.genre = reponse::autre;
      break;
  }
  // Skips whatever remains, notably an expression of kind autre, so that the next reply is read
  // from its start.
  MLNewPacket(h);
  return r;
}

reponse appeler(int numero, const std::vector<argument>& arguments) {
  envoyer_appel(numero, arguments);
  servir_appel();
  return lire_reponse();
}
