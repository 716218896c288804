// The readers' order of link calls, seen through a recording stand-in for
// the link calls: what was obtained is released in the reverse order of
// reading on every path, and a list whose count cannot be handed on is
// refused (and still released).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commandes.h"
#include "essai.h"
#include "lecteurs.h"
#include "lecture.h"

namespace {

// What the next getter does: succeed or fail, and the count it gives.
struct etape {
  bool reussit = true;
  // A script entry written `{}` is therefore a success with two elements, which is why the
  // complete config_entrees row expects `{0,0}` in the journal.
  long nombre = 2;
  bool pointeur_nul = false;
};

// The readers take this type as a template argument and call it through static members, so the
// script and the record are static too and must be reset before each case. Only the getters
// consume a script step; new_packet and the disowns just append to `appels`.
struct lien_enregistre {
  static inline std::vector<etape> script;
  // Index of the next step, which also serves as the rank written in the list and string texts:
  // the third getter called is "get reels 2" in config_sortie.
  static inline std::size_t suivante = 0;
  static inline bool nouveau_paquet = true;
  static inline std::vector<std::string> appels;
  // Keyed by address, so that a release can be matched to the read that handed out the pointer.
  static inline std::map<const void*, std::string> noms;  // what each get handed out

  // Past the end of the script a getter succeeds with the default step, so a row needs to spell
  // out steps only up to the one that matters. A failed call is recorded as well, with " echoue"
  // added.
  static etape prendre(const std::string& appel) {
    const etape e = suivante < script.size() ? script[suivante] : etape{};
    ++suivante;
    appels.push_back(appel + (e.reussit ? "" : " echoue"));
    return e;
  }
  template <class T>
  static int donner_liste(const char* genre, T** v, long* n) {
    // One set of zeroed buffers per element type. Using rank % 8 gives reads 0 and 2 of the same
    // case different addresses, so their names in `noms` stay distinct. A buffer holds eight
    // elements whatever count is announced, so a refused count must be refused before the elements
    // are read.
    static T tampons[8][8] = {};
    // Taken before prendre, which advances `suivante`.
    const std::size_t rang = suivante;
    const etape e = prendre(std::string("get ") + genre + " " + std::to_string(rang));
    // A failed get leaves the outputs and `noms` untouched: nothing was obtained, so the expected
    // calls hold no disown for it.
    if (!e.reussit) return 0;
    *v = e.pointeur_nul ? nullptr : tampons[rang % 8];
    *n = e.nombre;
    // A null pointer is a usable key too: the "elements absents" row still expects "disown entiers
    // 0" for it.
    noms[*v] = std::to_string(rang);
    return 1;
  }
  static void rendre(const char* genre, const void* v) {
    // A pointer that no getter handed out has no entry, so its text ends without a rank and cannot
    // match an expected call.
    appels.push_back(std::string("disown ") + genre + " " + noms[v]);
  }

  static int get_integer(MLINK, int* v) {
    *v = 1;
    return prendre("get integer").reussit;
  }
  static int get_real(MLINK, double* v) {
    *v = 1;
    return prendre("get real").reussit;
  }
  static int get_string(MLINK, const char** v, int* n) {
    const std::size_t rang = suivante;
    if (!prendre("get string " + std::to_string(rang)).reussit) return 0;
    *v = "SysamXYZ";
    *n = 8;
    noms[*v] = std::to_string(rang);
    return 1;
  }
  // The element type picks the overload, and with it the word "entiers" or "reels" in the recorded
  // text.
  static int get_list(MLINK, int** v, long* n) { return donner_liste("entiers", v, n); }
  static int get_list(MLINK, double** v, long* n) { return donner_liste("reels", v, n); }
  static void disown_string(MLINK, const char* v) { rendre("string", v); }
  static void disown_list(MLINK, int* v, long) { rendre("entiers", v); }
  static void disown_list(MLINK, double* v, long) { rendre("reels", v); }
  static int new_packet(MLINK) {
    // Success is driven by a separate flag, so a row can have all its reads succeed and still fail
    // at the end of the packet.
    appels.push_back(nouveau_paquet ? "new_packet" : "new_packet echoue");
    return nouveau_paquet;
  }
};
using L = lien_enregistre;

struct cas {
  const char* nom;
  // An instantiated reader; this common signature lets readers of different commands share one
  // table.
  int (*lecteur)(MLINK);
  std::vector<etape> script;
  bool nouveau_paquet;
  int resultat;
  std::vector<std::string> appels;
  std::vector<std::string> journal;  // the operation that must have run
};

// The remaining members keep their defaults, but a failing getter never hands them out.
const etape echec{false};
// The smallest count above the limit, to test the refusal at its edge.
const long trop = MAX_ELEMENTS_LISTE + 1;

// Each row pairs a script with the exact calls it must cause. For example `{{}, {}, echec}`
// obtains lists 0 and 1 and fails on the third, so 1 is released, then 0, new_packet is not
// reached and the journal stays empty.
const std::vector<cas> table = {
    {"config_entrees complet",
     lecteurs::config_entrees<L>,
     {{}, {}, {true, 0}},
     true,
     1,
     {"get entiers 0", "get reels 1", "get entiers 2", "new_packet", "disown entiers 2",
      "disown reels 1", "disown entiers 0"},
     {"config_entrees {0,0} {0,0} {}"}},
    {"config_entrees, une chaine dans la liste de reels",
     lecteurs::config_entrees<L>,
     {{}, echec},
     true,
     0,
     {"get entiers 0", "get reels 1 echoue", "disown entiers 0"},
     {}},
    {"config_entrees, troisieme liste illisible",
     lecteurs::config_entrees<L>,
     {{}, {}, echec},
     true,
     0,
     {"get entiers 0", "get reels 1", "get entiers 2 echoue", "disown reels 1", "disown entiers 0"},
     {}},
    {"config_entrees, paquet non vide",
     lecteurs::config_entrees<L>,
     {{}, {}, {}},
     false,
     0,
     {"get entiers 0", "get reels 1", "get entiers 2", "new_packet echoue", "disown entiers 2",
      "disown reels 1", "disown entiers 0"},
     {}},
    {"liste trop longue",
     lecteurs::config_entrees<L>,
     {{}, {true, trop}},
     true,
     0,
     {"get entiers 0", "get reels 1", "disown reels 1", "disown entiers 0"},
     {}},
    {"nombre negatif",
     lecteurs::config_entrees<L>,
     {{true, -1}},
     true,
     0,
     {"get entiers 0", "disown entiers 0"},
     {}},
    {"elements absents",
     lecteurs::config_entrees<L>,
     {{true, 3, true}},
     true,
     0,
     {"get entiers 0", "disown entiers 0"},
     {}},
    {"config_sortie, dernier entier illisible",
     lecteurs::config_sortie<L>,
     {{}, {}, {}, echec},
     true,
     0,
     {"get integer", "get real", "get reels 2", "get integer echoue", "disown reels 2"},
     {}},
    {"config_sortie complet",
     lecteurs::config_sortie<L>,
     {{}, {}, {true, 1}, {}},
     true,
     1,
     {"get integer", "get real", "get reels 2", "get integer", "new_packet", "disown reels 2"},
     {"config_sortie 1 1 {0} 1"}},
    {"activer_lecture, latch illisible",
     lecteurs::activer_lecture<L>,
     {{}, echec},
     true,
     0,
     {"get entiers 0", "get integer echoue", "disown entiers 0"},
     {}},
    {"lancer_avec_sorties complet",
     lecteurs::deux_listes_reelles<L, can_lancer_avec_sorties>,
     {{true, 1}, {true, 0}},
     true,
     1,
     {"get reels 0", "get reels 1", "new_packet", "disown reels 1", "disown reels 0"},
     {"lancer_avec_sorties {0} {}"}},
    {"acquerir_avec_sorties, premiere liste illisible",
     lecteurs::deux_listes_reelles<L, can_acquerir_avec_sorties>,
     {echec},
     true,
     0,
     {"get reels 0 echoue"},
     {}},
    {"ouvrir",
     lecteurs::ouvrir<L>,
     {{}},
     true,
     1,
     {"get string 0", "new_packet", "disown string 0"},
     {}},
    {"ouvrir, paquet non vide",
     lecteurs::ouvrir<L>,
     {{}},
     false,
     0,
     {"get string 0", "new_packet echoue", "disown string 0"},
     {}},
};

TEST(Lecture, CeQuiEstObtenuEstRenduDansLOrdreInverseDeLaLecture) {
  MLINK programme = la_boucle().programme;
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    remettre_a_zero();
    can_etat.operations_can = ensemble_a;
    L::script = c.script;
    L::suivante = 0;
    L::nouveau_paquet = c.nouveau_paquet;
    L::appels.clear();
    L::noms.clear();
    // The commands reply on this global link, not on the argument given to the reader, so both
    // must be the same link.
    lien_courant = programme;
    EXPECT_EQ(c.lecteur(programme), c.resultat);
    EXPECT_EQ(L::appels, c.appels);
    EXPECT_EQ(journal, c.journal);
    if (c.resultat == 1) {
      // The command replied on the link: take the reply off the host end.
      MLEndPacket(programme);
      MLFlush(programme);
      // Reading the reply also leaves the loopback link free of it before the next case starts.
      // These direct ML calls do not pass through `L`, so they don't appear in `appels`.
      EXPECT_NE(lire_reponse().genre, reponse::aucune);
    }
  }
  remettre_a_zero();
}

}  // namespace
