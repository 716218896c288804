// SYSAMPCI.dll that misbehaves on demand: every call goes to the simulated
// card unless it is the one PANNES names (panne.h), which then fails, delivers
// nothing, hands out garbage or never returns. What each mode does to each
// entry point is in the README.
#include "sysampci.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "panne.h"

namespace {

using pannes::mode;

pannes::reelle& carte() {
  static pannes::reelle r(SYSAMPCI_SIMULE);
  return r;
}

// Loaded with the fixture, not at the first call: the card reads its
// configuration when it is loaded, as it does under the driver.
[[maybe_unused]] pannes::reelle& chargee = carte();

template <class F>
F* vers(const char* nom) {
  return carte().entree<F>(nom);
}

int valeur_ou(int64_t defaut) {
  int64_t v = pannes::valeur().value_or(defaut);
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// Frames asked for by the last preparation: a count one above is the
// smallest lie that matters.
std::atomic<int> trames_preparees{0};

constexpr double pas_un_nombre = std::numeric_limits<double>::quiet_NaN();

}  // namespace

extern "C" {

int SystemePresent(void) {
  static auto* f = vers<int()>("SystemePresent");
  auto m = pannes::appel(pannes::SystemePresent);
  if (!m) return f();
  if (*m != mode::dechets) return 0;
  f();
  return valeur_ou(-1);
}

void RenvoyerSysteme(void) {
  static auto* f = vers<void()>("RenvoyerSysteme");
  auto m = pannes::appel(pannes::RenvoyerSysteme);
  if (!m || *m == mode::dechets) f();
}

void EcrireCalibreEA(int voie, int calibre) {
  static auto* f = vers<void(int, int)>("EcrireCalibreEA");
  auto m = pannes::appel(pannes::EcrireCalibreEA);
  if (!m) {
    f(voie, calibre);
  } else if (*m == mode::dechets) {
    // Another range than the one asked for, one the card takes.
    f(voie, pannes::valeur() ? valeur_ou(0) : calibre % 4 + 1);
  }
}

void ProgrammerEtatSysteme(int etat, int differentiel) {
  static auto* f = vers<void(int, int)>("ProgrammerEtatSysteme");
  auto m = pannes::appel(pannes::ProgrammerEtatSysteme);
  if (!m) {
    f(etat, differentiel);
  } else if (*m == mode::dechets) {
    f(etat, differentiel ? 0 : 1);
  }
}

void ProgrammerDeclenchement(int source, double seuil, int front) {
  static auto* f = vers<void(int, double, int)>("ProgrammerDeclenchement");
  auto m = pannes::appel(pannes::ProgrammerDeclenchement);
  if (!m) {
    f(source, seuil, front);
  } else if (*m == mode::dechets) {
    f(source, pas_un_nombre, front);
  }
}

void PreparerAcquisition(int nb_trames, int mode_acq, double periode_us, const unsigned char* liste,
                         int option) {
  static auto* f = vers<void(int, int, double, const unsigned char*, int)>("PreparerAcquisition");
  trames_preparees.store(nb_trames);
  auto m = pannes::appel(pannes::PreparerAcquisition);
  if (!m) {
    f(nb_trames, mode_acq, periode_us, liste, option);
  } else if (*m == mode::dechets) {
    f(nb_trames, mode_acq, -periode_us, liste, option);
  }
}

void AcquerirTable(short* table, int* nb_trames) {
  static auto* f = vers<void(short*, int*)>("AcquerirTable");
  auto m = pannes::appel(pannes::AcquerirTable);
  if (!m) return f(table, nb_trames);
  // echec: neither the table nor the count is written.
  if (*m == mode::rien && nb_trames != nullptr) *nb_trames = 0;
  if (*m != mode::dechets) return;
  f(table, nb_trames);
  if (nb_trames != nullptr)
    *nb_trames = valeur_ou(static_cast<int64_t>(trames_preparees.load()) + 1);
}

void PreparerEmission(int nb_points, int repetition, double periode_us, const unsigned char* liste,
                      int option) {
  static auto* f = vers<void(int, int, double, const unsigned char*, int)>("PreparerEmission");
  auto m = pannes::appel(pannes::PreparerEmission);
  if (!m) {
    f(nb_points, repetition, periode_us, liste, option);
  } else if (*m == mode::dechets) {
    f(nb_points, repetition, pas_un_nombre, liste, option);
  }
}

void EmettreSorties(short* table) {
  static auto* f = vers<void(short*)>("EmettreSorties");
  auto m = pannes::appel(pannes::EmettreSorties);
  // The table is the driver's: dechets leaves it alone and plays it.
  if (!m || *m == mode::dechets) f(table);
}

void EcrireSA_Entier(int sortie, int code) {
  static auto* f = vers<void(int, int)>("EcrireSA_Entier");
  auto m = pannes::appel(pannes::EcrireSA_Entier);
  if (!m) {
    f(sortie, code);
  } else if (*m == mode::dechets) {
    f(sortie, valeur_ou(70000));
  }
}

int LireEA_Entier(unsigned char voie, int mode_lecture) {
  static auto* f = vers<int(unsigned char, int)>("LireEA_Entier");
  auto m = pannes::appel(pannes::LireEA_Entier);
  if (!m) return f(voie, mode_lecture);
  if (*m == mode::echec) return -1;
  if (*m == mode::rien) return 0;
  f(voie, mode_lecture);
  return valeur_ou(65535);
}

void ProgrammerAccesRapide(int actif, int voie, int mode_lecture) {
  static auto* f = vers<void(int, int, int)>("ProgrammerAccesRapide");
  auto m = pannes::appel(pannes::ProgrammerAccesRapide);
  if (!m) {
    f(actif, voie, mode_lecture);
  } else if (*m == mode::dechets) {
    f(actif, 200, mode_lecture);
  }
}

}  // extern "C"
