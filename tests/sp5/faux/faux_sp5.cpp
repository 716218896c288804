// Stand-ins for SP5.dll that misbehave on purpose, to test the driver's
// defences: FAUX_INCOMPLETE lacks RecupereCalibration; FAUX_BAVARDE claims from
// LireFifo more words than the buffer holds; FAUX_DECOUPEE hands out the
// words FAUX_SP5_MOTS at a time (0: one transfer at a time), word n of the
// acquisition carrying the code n % 4096, and FAUX_SP5_RECLAME, when set,
// is the count it claims while writing at most the 256 words of the buffer,
// from the delivery FAUX_SP5_RECLAME_DES on (counted from 1 since ViderFifo;
// from the first when unset);
// FAUX_COINCEE's LireFifo does not return while the file FAUX_SP5_COINCE
// names exists, and says so by creating that name + ".dedans". Each load, unload and call is
// appended to the file FAUX_SP5_TRACE names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define EXPORTE extern "C" __attribute__((visibility("default")))

namespace {

void tracer(const char* quoi) {
  const char* chemin = std::getenv("FAUX_SP5_TRACE");
  if (chemin == nullptr) return;
  if (FILE* f = std::fopen(chemin, "a")) {
    std::fprintf(f, "%s\n", quoi);
    std::fclose(f);
  }
}

struct presence {
  presence() { tracer("charge"); }
  ~presence() { tracer("decharge"); }
} presence_;

unsigned char registres[256];

}  // namespace

EXPORTE int Present(void) {
  tracer("Present");
  return 1;
}
EXPORTE void Reset(void) { tracer("Reset"); }
EXPORTE unsigned char LireRegistre(unsigned char r) { return registres[r]; }
EXPORTE void EcrireRegistre(unsigned char r, unsigned char v) { registres[r] = v; }
#ifdef FAUX_DECOUPEE
namespace {
int taille_transfert = 0;
int mot_suivant = 0;
int livraisons = 0;
int entier_env(const char* nom) {
  const char* v = std::getenv(nom);
  return v ? std::atoi(v) : 0;
}
}  // namespace
EXPORTE void TailleTransfertFifo(int n) { taille_transfert = n; }
EXPORTE void ViderFifo(void) {
  mot_suivant = 0;
  livraisons = 0;
}
#else
EXPORTE void TailleTransfertFifo(int) {}
EXPORTE void ViderFifo(void) {}
#endif
EXPORTE void EcrireFifo(unsigned short*, int) {}

// Fills the whole 256-word buffer, word i carrying the code i, and returns
// far more than that.
EXPORTE int LireFifo(unsigned short* tampon) {
#if defined(FAUX_COINCEE)
  // Stuck for as long as the file FAUX_SP5_COINCE names exists: a call that
  // does not return.
  (void)tampon;
  // FILE.dedans says that the call is stuck.
  const char* fichier = std::getenv("FAUX_SP5_COINCE");
  if (fichier != nullptr && access(fichier, F_OK) == 0) {
    if (FILE* f = std::fopen((std::string(fichier) + ".dedans").c_str(), "w")) std::fclose(f);
    while (access(fichier, F_OK) == 0) usleep(10000);
  }
  return 0;
#elif defined(FAUX_DECOUPEE)
  const int mots = entier_env("FAUX_SP5_MOTS");
  const int reclame =
      ++livraisons >= entier_env("FAUX_SP5_RECLAME_DES") ? entier_env("FAUX_SP5_RECLAME") : 0;
  int n = mots > 0 ? mots : taille_transfert;
  if (reclame > 0) n = 256;
  if (n > 256) n = 256;
  for (int i = 0; i < n; ++i)
    tampon[i] = static_cast<unsigned short>(((mot_suivant + i) % 4096) << 4);
  mot_suivant += n;
  return reclame > 0 ? reclame : n;
#elif defined(FAUX_BAVARDE)
  for (int i = 0; i < 256; ++i) tampon[i] = static_cast<unsigned short>(i << 4);
  return 100000;
#else
  (void)tampon;
  return 0;
#endif
}

#ifndef FAUX_INCOMPLETE
EXPORTE void RecupereCalibration(void) {}
#endif
