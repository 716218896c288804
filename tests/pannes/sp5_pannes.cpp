// SP5.dll that misbehaves on demand: every call goes to the simulated unit
// unless it is the one PANNES names (panne.h), which then fails, delivers
// nothing, hands out garbage or never returns. What each mode does to each
// entry point is in the README.
#include "sp5.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "panne.h"

namespace {

using pannes::mode;

pannes::reelle& unite() {
  static pannes::reelle r(SP5_SIMULE);
  return r;
}

// Loaded with the fixture, not at the first call: the unit reads its
// configuration when it is loaded, as it does under the driver.
[[maybe_unused]] pannes::reelle& chargee = unite();

template <class F>
F* vers(const char* nom) {
  return unite().entree<F>(nom);
}

// A value cut to the width of the entry point's result or argument, as the
// caller would see it through the call.
template <class T>
T coupe(int64_t v) {
  return static_cast<T>(static_cast<uint64_t>(v));
}

int valeur_ou(int64_t defaut) {
  int64_t v = pannes::valeur().value_or(defaut);
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

}  // namespace

extern "C" {

int Present(void) {
  static auto* f = vers<int()>("Present");
  auto m = pannes::appel(pannes::Present);
  if (!m) return f();
  if (*m != mode::dechets) return 0;
  f();
  return valeur_ou(-1);
}

void Reset(void) {
  static auto* f = vers<void()>("Reset");
  auto m = pannes::appel(pannes::Reset);
  if (!m || *m == mode::dechets) f();
}

unsigned char LireRegistre(unsigned char registre) {
  static auto* f = vers<unsigned char(unsigned char)>("LireRegistre");
  auto m = pannes::appel(pannes::LireRegistre);
  if (!m) return f(registre);
  if (*m == mode::echec) return 0xff;
  if (*m == mode::rien) return 0;
  const unsigned char lu = f(registre);
  return pannes::valeur() ? coupe<unsigned char>(*pannes::valeur())
                          : static_cast<unsigned char>(~lu);
}

void EcrireRegistre(unsigned char registre, unsigned char valeur) {
  static auto* f = vers<void(unsigned char, unsigned char)>("EcrireRegistre");
  auto m = pannes::appel(pannes::EcrireRegistre);
  if (!m) {
    f(registre, valeur);
  } else if (*m == mode::dechets) {
    f(registre, pannes::valeur() ? coupe<unsigned char>(*pannes::valeur())
                                 : static_cast<unsigned char>(~valeur));
  }
}

void TailleTransfertFifo(int nb_mots) {
  static auto* f = vers<void(int)>("TailleTransfertFifo");
  auto m = pannes::appel(pannes::TailleTransfertFifo);
  if (!m) {
    f(nb_mots);
  } else if (*m == mode::dechets) {
    f(valeur_ou(1000));
  }
}

void ViderFifo(void) {
  static auto* f = vers<void()>("ViderFifo");
  auto m = pannes::appel(pannes::ViderFifo);
  if (!m || *m == mode::dechets) f();
}

int LireFifo(unsigned short* tampon) {
  static auto* f = vers<int(unsigned short*)>("LireFifo");
  auto m = pannes::appel(pannes::LireFifo);
  if (!m) return f(tampon);
  // Neither touches the unit: its words stay for the next call.
  if (*m == mode::echec) return -1;
  if (*m == mode::rien) return 0;
  // A lie about a real delivery: the words are the unit's, the count is not.
  const int n = f(tampon);
  return n > 0 ? valeur_ou(1000) : n;
}

void EcrireFifo(unsigned short* tampon, int nb_mots) {
  static auto* f = vers<void(unsigned short*, int)>("EcrireFifo");
  auto m = pannes::appel(pannes::EcrireFifo);
  if (!m) {
    f(tampon, nb_mots);
  } else if (*m == mode::dechets) {
    // The driver's buffer stays as it was: the unit gets the words inverted.
    unsigned short copie[256];
    const int n = nb_mots < 0 ? 0 : nb_mots > 256 ? 256 : nb_mots;
    if (tampon != nullptr)
      for (int i = 0; i < n; ++i) copie[i] = static_cast<unsigned short>(~tampon[i]);
    f(tampon != nullptr ? copie : nullptr, n);
  }
}

void RecupereCalibration(void) {
  static auto* f = vers<void()>("RecupereCalibration");
  auto m = pannes::appel(pannes::RecupereCalibration);
  if (!m || *m == mode::dechets) f();
}

}  // extern "C"
