#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "can_etat.h"
#include "memoire.h"

// Zero-filled at start, as static storage is: no set installed, nothing open.
etat_can can_etat;

namespace {
std::atomic<resultat_attendu_t> question_attente{nullptr};
}

void installer_resultat_attendu(resultat_attendu_t question) { question_attente.store(question); }

bool resultat_attendu() {
  const resultat_attendu_t question = question_attente.load(std::memory_order_acquire);
  return question == nullptr || question();
}

void ecrire_message(etat_can& etat, const char* texte) {
  if (texte == nullptr) texte = "";
  std::size_t n = std::strlen(texte);
  if (n > TAILLE_MESSAGE - 1) n = TAILLE_MESSAGE - 1;
  std::memcpy(etat.message, texte, n);
  etat.message[n] = '\0';
}

void donnees_liberer(etat_can& etat) {
  etat.tensions.reset();
  etat.temps.reset();
  etat.voies_donnees = 0;
  etat.trames_donnees = 0;
}

bool donnees_allouer(etat_can& etat, int32_t voies, int32_t trames) {
  donnees_liberer(etat);
  if (voies < 0 || trames < 0) return false;
  const auto total = static_cast<std::size_t>(voies) * static_cast<std::size_t>(trames);
  if (total > std::numeric_limits<std::size_t>::max() / sizeof(double)) return false;
  // Left unfilled: every reader stops at the frames an acquisition has
  // written, and filling would touch every fresh page once more for nothing.
  tampon_reels tensions(new (std::nothrow) double[total]);
  tampon_reels temps(new (std::nothrow) double[total]);
  if (!tensions || !temps) return false;
  // Both are written from end to end by the acquisition that asked for them.
  memoire_peupler(tensions.get(), total * sizeof(double));
  memoire_peupler(temps.get(), total * sizeof(double));
  etat.tensions = std::move(tensions);
  etat.temps = std::move(temps);
  etat.voies_donnees = voies;
  etat.trames_donnees = trames;
  return true;
}
