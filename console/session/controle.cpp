// What Ctrl-C, the elapsed time and the progress line do, on every OS. The
// OS's part (signals or the console's control handler, the clock, ending
// the driver) is in controle_posix.cpp or controle_windows.cpp, behind
// controle_systeme.h.
#include "controle.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "configuration_suivie.h"
#include "controle_systeme.h"
#include "systeme.h"
#include "textes_console.h"

namespace console::controle {
namespace {

bool affiche = false;

void ecrire_texte(const char* texte) { ecrire_erreur(texte, std::strlen(texte)); }

// State shared with the SIGINT handler: lock-free atomics, and a message
// built before the call starts and only read while `en_appel` is set.
std::atomic<int> en_appel{0};
std::atomic<int> ctrl_c_recus{0};
std::atomic<long long> premier_ctrl_c_ms{0};
std::atomic<long long> arret_ms{0};
std::atomic<int> arret{0};
std::atomic<int> tue{0};
char message_premier[400];
size_t taille_premier = 0;

long long debut_ms = 0;
long long dernier_affichage_ms = 0;
bool chrono = true;
bool ligne_affichee = false;
std::string nom_appel;

}  // namespace

void suivre_pilote(long processus, bool terminal) {
  static_assert(std::atomic<long>::is_always_lock_free &&
                std::atomic<long long>::is_always_lock_free);
  // A driver started again (Install[]) owes nothing to the last one's end.
  oublier_arret();
  pilote.store(processus);
  reaction_ctrl_c.store(ctrl_c);
  proteger_pilote(terminal);
}

void pilote_termine() { pilote.store(-1); }

void oublier_arret() {
  arret.store(0);
  tue.store(0);
  ctrl_c_recus.store(0);
}

void installer_ctrl_c() {
  reaction_ctrl_c.store(ctrl_c);
  installer_sigint();
}

void ctrl_c() {
  if (!en_appel.load()) return;
  const long long t = maintenant_ms();
  const long long premier = premier_ctrl_c_ms.load();
  const long pid = pilote.load();
  if (ctrl_c_recus.load() > 0 && t - premier <= static_cast<long long>(fenetre_ctrl_c_s * 1000) &&
      pid > 0) {
    if (arret.exchange(1)) return;
    arret_ms.store(t);
    demander_arret(pid);
    ecrire_texte(texte_second_ctrl_c);
    return;
  }
  ctrl_c_recus.fetch_add(1);
  premier_ctrl_c_ms.store(t);
  ecrire_erreur(message_premier, taille_premier);
}

void afficher_sur_terminal(bool oui) { affiche = oui; }
bool affichage() { return affiche; }

void debut_appel(const std::string& quoi, bool chronometre) {
  nom_appel = quoi.size() > 60 ? quoi.substr(0, 55) + " ..." : quoi;
  const std::string message =
      "\nconsole: " +
      textes::dire(textes::CTRL_C_PENDANT_APPEL, {nom_appel, nombre_court(fenetre_ctrl_c_s)}) +
      "\n";
  taille_premier = std::min(message.size(), sizeof message_premier - 1);
  std::memcpy(message_premier, message.data(), taille_premier);
  message_premier[taille_premier] = '\0';
  ctrl_c_recus.store(0);
  debut_ms = maintenant_ms();
  dernier_affichage_ms = 0;
  chrono = chronometre;
  en_appel.store(1);
}

void fin_appel() {
  en_appel.store(0);
  if (ligne_affichee) effacer_progression();
}

void pendant_appel() {
  const long long t = maintenant_ms();
  if (arret.load() && !tue.load() &&
      t - arret_ms.load() >= static_cast<long long>(grace_s * 1000)) {
    const long pid = pilote.load();
    if (pid > 0) {
      tuer(pid);
      effacer_progression();
      ecrire_texte(texte_pilote_tue);
    }
    tue.store(1);
  }
  if (!affiche || !chrono || !en_appel.load() || t - debut_ms < 1000 ||
      t - dernier_affichage_ms < 100)
    return;
  dernier_affichage_ms = t;
  char texte[160];
  std::snprintf(texte, sizeof texte, "%s : %.1f s", nom_appel.c_str(),
                static_cast<double>(t - debut_ms) / 1000.0);
  progression(texte);
}

bool interrompu() { return ctrl_c_recus.load() > 0; }
bool arret_demande() { return arret.load() != 0; }

// Where the terminal reads no sequences (a Windows console without its
// virtual-terminal processing), what is left of the last line is rubbed
// out with blanks instead of ESC [ K.
std::size_t largeur_affichee = 0;

std::string effacer_depuis(std::size_t largeur) {
  if (systeme::sequences_terminal()) return "\033[K";
  return largeur_affichee > largeur ? std::string(largeur_affichee - largeur, ' ') +
                                          std::string(largeur_affichee - largeur, '\b')
                                    : std::string();
}

void progression(const std::string& texte) {
  if (!affiche) return;
  std::string l = "\r  " + texte;
  l += effacer_depuis(l.size() - 1);
  ecrire_erreur(l.c_str(), l.size());
  largeur_affichee = 2 + texte.size();
  ligne_affichee = true;
}

void effacer_progression() {
  if (!ligne_affichee) return;
  ecrire_texte(("\r" + effacer_depuis(0) + "\r").c_str());
  largeur_affichee = 0;
  ligne_affichee = false;
}

void garder_progression() {
  if (!ligne_affichee) return;
  ecrire_texte("\n");
  ligne_affichee = false;
}

}  // namespace console::controle
