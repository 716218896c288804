// What the core's tests share: a device set that records its calls, a
// loopback link (both ends in this process) and a small dispatcher that
// sends one call from the host end and reads the one reply.
#ifndef TESTS_CORE_ESSAI_H
#define TESTS_CORE_ESSAI_H

#include <string>
#include <vector>

#include "can_etat.h"
#include "mathlink.h"

// ---- the test device set ----

// How the test operations behave; reset before each test.
struct reglage_essai {
  int resultat = 1;                      // what every operation returns
  std::string texte = "Erreur : essai";  // written into message when it is not 1
  int voies = 3;                         // shape that acquerir fills
  int trames = 100;
  int nb_lecture = 2;  // nb_voies_lecture that lire leaves
};
extern reglage_essai reglage;
// One line per operation called: its name (with the set's letter for
// ouvrir) and its arguments, lists as {a,b}.
extern std::vector<std::string> journal;

// Two sets that differ only by the name their ouvrir writes in the journal.
extern const operations_can_t ensemble_a;
extern const operations_can_t ensemble_b;

// The values an acquisition of the tests holds, so replies can be checked.
double tension_attendue(int position, int trame);
double temps_attendu(int position, int trame);
// Holds a finished acquisition of `voies` x `trames` with those values.
void remplir(etat_can& etat, int voies, int trames);

// Back to the state at program start (plus the test set's settings).
void remettre_a_zero();

// ---- arguments and replies ----

struct argument {
  enum genre_t { entier, reel, chaine, entiers, reels, melange } genre = entier;
  int e = 0;
  double r = 0;
  std::string s;
  std::vector<int> le;
  std::vector<double> lr;  // melange: these reals, then the string s
};
argument E(int v);
argument R(double v);
argument S(std::string v);
argument LE(std::vector<int> v);
argument LR(std::vector<double> v);
// List[r..., "s"]: a real list holding a string.
argument LX(std::vector<double> v, std::string s);

struct reponse {
  enum genre_t { aucune, entier, texte, symbole, tableau, autre } genre = aucune;
  long long entier_ = 0;
  std::string texte_;  // texte and symbole
  std::vector<long> dimensions;
  std::vector<double> valeurs;
  double a(long ligne, long colonne) const {
    return valeurs.at(ligne * dimensions.at(1) + colonne);
  }
};
std::string decrire(const reponse& r);

// ---- the loopback link ----

struct boucle {
  MLENV env = nullptr;
  MLINK hote = nullptr;
  MLINK programme = nullptr;
};
// Opened once for the whole test program.
boucle& la_boucle();

// Sends CallPacket[numero, {arguments}] from the host end, serves it on the
// program end as the dispatcher does (the reader of that number, "$Failed"
// when it fails) and reads the reply.
reponse appeler(int numero, const std::vector<argument>& arguments);
// The program end only: serves the call already sent, or just lets the test
// reply through lien_courant; then the host end reads what came back.
void envoyer_appel(int numero, const std::vector<argument>& arguments);
int servir_appel();  // the reader's result
reponse lire_reponse();

#endif
