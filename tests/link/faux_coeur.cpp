/*
 * Notes which reader the program's dispatch called, and answers in a way that identifies it. The
 * readers run on the program's thread while the test's thread reads the notes and changes the
 * settings, so one mutex guards everything they share. That state is global and survives from one
 * test to the next, so oublier has to run before a new program starts.
 */
#include "faux_coeur.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "lecteurs.h"

MLINK lien_courant = nullptr;
void (*debut_operation)() = nullptr;
void (*fin_operation)() = nullptr;

namespace faux_coeur {
namespace {

std::mutex verrou;
std::condition_variable signal_change;
std::vector<appel> notes;
int en_echec = -1;
bool lecteur_5_entre = false;
bool lecteur_5_libre = false;

// The call is noted before the failure is decided and before the answer is sent, so a failing
// reader still appears in the notes, and a test that has the answer finds the call there. The lock
// is dropped before the link is written.
int repondre(MLINK lien, int numero) {
  {
    std::lock_guard<std::mutex> garde(verrou);
    notes.push_back({numero, lien_courant == lien});
    if (numero == en_echec) return 0;
  }
  return MLPutInteger(lien, 100 + numero) ? 1 : 0;
}

}  // namespace

void oublier() {
  std::lock_guard<std::mutex> garde(verrou);
  notes.clear();
  en_echec = -1;
  lecteur_5_entre = false;
  lecteur_5_libre = false;
}

std::vector<appel> appels() {
  std::lock_guard<std::mutex> garde(verrou);
  return notes;
}

void faire_echouer(int numero) {
  std::lock_guard<std::mutex> garde(verrou);
  en_echec = numero;
}

// The flag is checked before waiting, so a reader that entered earlier is not missed; false means
// the delay ran out.
bool attendre_lecteur_5(double delai_s) {
  std::unique_lock<std::mutex> garde(verrou);
  return signal_change.wait_for(garde, std::chrono::duration<double>(delai_s),
                                [] { return lecteur_5_entre; });
}

void liberer_lecteur_5() {
  std::lock_guard<std::mutex> garde(verrou);
  lecteur_5_libre = true;
  signal_change.notify_all();
}

}  // namespace faux_coeur

using faux_coeur::repondre;

int lire_can_ouvrir(MLINK lien) {
  const char* nom = nullptr;
  if (!MLGetString(lien, &nom)) return 0;
  // The name is copied before it is given back to the link, as the pointer must not be used
  // afterwards.
  std::string texte = std::string("lu:") + nom;
  MLDisownString(lien, nom);
  {
    std::lock_guard<std::mutex> garde(faux_coeur::verrou);
    faux_coeur::notes.push_back({0, lien_courant == lien});
  }
  return MLPutString(lien, texte.c_str()) ? 1 : 0;
}

int lire_can_paquet(MLINK lien) {
  int p = 0;
  if (!MLGetInteger(lien, &p)) return 0;
  {
    std::lock_guard<std::mutex> garde(faux_coeur::verrou);
    faux_coeur::notes.push_back({11, lien_courant == lien});
  }
  return MLPutInteger(lien, 1000 + p) ? 1 : 0;
}

// Waits as a unit's operation would, inside the stretch the link room marks.
int lire_can_acquerir(MLINK lien) {
  {
    // Called before the flag is raised, so once attendre_lecteur_5 returns true the operation is
    // already marked as begun.
    if (debut_operation != nullptr) debut_operation();
    std::unique_lock<std::mutex> garde(faux_coeur::verrou);
    faux_coeur::lecteur_5_entre = true;
    faux_coeur::signal_change.notify_all();
    // After ten seconds without a release the reader goes on and answers anyway, which keeps a
    // failed test from blocking the program's thread.
    faux_coeur::signal_change.wait_for(garde, std::chrono::seconds(10),
                                       [] { return faux_coeur::lecteur_5_libre; });
    garde.unlock();
    if (fin_operation != nullptr) fin_operation();
  }
  return repondre(lien, 5);
}

int lire_can_fermer(MLINK l) { return repondre(l, 1); }
int lire_can_config_entrees(MLINK l) { return repondre(l, 2); }
int lire_can_config_trigger(MLINK l) { return repondre(l, 3); }
int lire_can_config_echantillon(MLINK l) { return repondre(l, 4); }
int lire_can_lancer(MLINK l) { return repondre(l, 6); }
int lire_can_acquerir_avec_sorties(MLINK l) { return repondre(l, 7); }
int lire_can_lancer_avec_sorties(MLINK l) { return repondre(l, 8); }
int lire_can_entrees(MLINK l) { return repondre(l, 9); }
int lire_can_temps(MLINK l) { return repondre(l, 10); }
int lire_can_config_sortie(MLINK l) { return repondre(l, 12); }
int lire_can_declencher_sorties(MLINK l) { return repondre(l, 13); }
int lire_can_stopper_sorties(MLINK l) { return repondre(l, 14); }
int lire_can_activer_lecture(MLINK l) { return repondre(l, 15); }
int lire_can_lire(MLINK l) { return repondre(l, 16); }
int lire_can_desactiver_lecture(MLINK l) { return repondre(l, 17); }
int lire_can_ecrire(MLINK l) { return repondre(l, 18); }
