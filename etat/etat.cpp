#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "can_etat.h"
#include "memoire.h"

// Zero-filled at start, as static storage is: no set installed, nothing open.
etat_can can_etat;

namespace {
std::atomic<resultat_attendu_t> question_attente{nullptr};
std::atomic<attente_reveillable_t> attente_installee{nullptr};
}  // namespace

void installer_resultat_attendu(resultat_attendu_t question) { question_attente.store(question); }

bool resultat_attendu() {
  const resultat_attendu_t question = question_attente.load(std::memory_order_acquire);
  return question == nullptr || question();
}

void installer_attente(attente_reveillable_t attente) { attente_installee.store(attente); }

reveil attendre_jusqua(std::chrono::steady_clock::time_point echeance) {
  const attente_reveillable_t attente = attente_installee.load(std::memory_order_acquire);
  return attente == nullptr ? reveil::indisponible : attente(echeance);
}

void ecrire_message(etat_can& etat, const char* texte) {
  if (texte == nullptr) texte = "";
  std::size_t n = std::strlen(texte);
  if (n > TAILLE_MESSAGE - 1) n = TAILLE_MESSAGE - 1;
  std::memcpy(etat.message, texte, n);
  etat.message[n] = '\0';
}

namespace {

// The last buffers let go of, kept for the next allocation that fits in
// them: fresh memory costs the system a page fault and a zeroing per page,
// more than a whole full-memory conversion, so a new shape reuses memory
// already mapped. At most one pair is kept (the larger one).
struct reserve_donnees {
  std::mutex verrou;
  tampon_reels tensions;
  tampon_reels temps;
  std::size_t capacite = 0;  // doubles in each
};

reserve_donnees& reserve() {
  static reserve_donnees r;
  return r;
}

}  // namespace

void donnees_liberer(etat_can& etat) {
  if (etat.tensions && etat.temps) {
    reserve_donnees& r = reserve();
    std::lock_guard<std::mutex> verrou(r.verrou);
    if (etat.capacite_donnees >= r.capacite) {
      r.tensions = std::move(etat.tensions);
      r.temps = std::move(etat.temps);
      r.capacite = etat.capacite_donnees;
    }
  }
  etat.tensions.reset();
  etat.temps.reset();
  etat.voies_donnees = 0;
  etat.trames_donnees = 0;
  etat.capacite_donnees = 0;
}

namespace {

// Two buffers of `total` doubles, mapped in one go; false when the memory
// cannot be had.
bool allouer_neufs(std::size_t total, tampon_reels& tensions, tampon_reels& temps) {
  tensions.reset(new (std::nothrow) double[total]);
  temps.reset(new (std::nothrow) double[total]);
  if (!tensions || !temps) {
    tensions.reset();
    temps.reset();
    return false;
  }
  // Both are written from end to end by the acquisition that asked for them.
  memoire_peupler(tensions.get(), total * sizeof(double));
  memoire_peupler(temps.get(), total * sizeof(double));
  return true;
}

}  // namespace

void donnees_reserver(std::size_t total) {
  reserve_donnees& r = reserve();
  std::lock_guard<std::mutex> verrou(r.verrou);
  if (r.capacite >= total || total > std::numeric_limits<std::size_t>::max() / sizeof(double))
    return;
  r.tensions.reset();
  r.temps.reset();
  r.capacite = 0;
  if (allouer_neufs(total, r.tensions, r.temps)) r.capacite = total;
}

bool donnees_allouer(etat_can& etat, int32_t voies, int32_t trames) {
  donnees_liberer(etat);
  if (voies < 0 || trames < 0) return false;
  const auto total = static_cast<std::size_t>(voies) * static_cast<std::size_t>(trames);
  if (total > std::numeric_limits<std::size_t>::max() / sizeof(double)) return false;
  // Left unfilled: every reader stops at the frames an acquisition has
  // written, and filling would touch every page once more for nothing.
  tampon_reels tensions, temps;
  std::size_t capacite = total;
  {
    reserve_donnees& r = reserve();
    std::lock_guard<std::mutex> verrou(r.verrou);
    if (r.tensions && r.temps && r.capacite >= total) {
      tensions = std::move(r.tensions);
      temps = std::move(r.temps);
      capacite = r.capacite;
      r.capacite = 0;
    }
  }
  if (!tensions && !allouer_neufs(total, tensions, temps)) return false;
  etat.tensions = std::move(tensions);
  etat.temps = std::move(temps);
  etat.voies_donnees = voies;
  etat.trames_donnees = trames;
  etat.capacite_donnees = capacite;
  return true;
}
