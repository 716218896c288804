// Stand-ins for SP5.dll that misbehave on purpose, to test the driver's
// defences: FAUX_INCOMPLETE lacks RecupereCalibration; FAUX_BAVARDE claims from
// LireFifo more words than the buffer holds. Each load, unload and call is
// appended to the file FAUX_SP5_TRACE names.
#include <cstdio>
#include <cstdlib>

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

EXPORTE int Present(void) { tracer("Present"); return 1; }
EXPORTE void Reset(void) { tracer("Reset"); }
EXPORTE unsigned char LireRegistre(unsigned char r) { return registres[r]; }
EXPORTE void EcrireRegistre(unsigned char r, unsigned char v) { registres[r] = v; }
EXPORTE void TailleTransfertFifo(int) {}
EXPORTE void ViderFifo(void) {}
EXPORTE void EcrireFifo(unsigned short*, int) {}

// Fills the whole 256-word buffer, word i carrying the code i, and returns
// far more than that.
EXPORTE int LireFifo(unsigned short* tampon) {
#ifdef FAUX_BAVARDE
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
