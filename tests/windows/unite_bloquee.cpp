// SP5.dll as a careless vendor might write it, for the tests of the
// program's end: every call is forwarded to SP5_simulation.dll beside the
// program, but LireFifo holds the library's lock and sleeps
// BLOCAGE_LIREFIFO seconds (30 by default) before it does, and the
// library's detach code takes that lock too. A process that ends with
// ExitProcess while a thread sleeps in LireFifo then waits for it in the
// detach; one that ends with TerminateProcess is gone at once.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "a_cote.h"
#include "point_entree.h"

namespace {

std::mutex verrou;

struct cible {
  unite::point_entree<int()> Present;
  unite::point_entree<void()> Reset;
  unite::point_entree<unsigned char(unsigned char)> LireRegistre;
  unite::point_entree<void(unsigned char, unsigned char)> EcrireRegistre;
  unite::point_entree<void(int)> TailleTransfertFifo;
  unite::point_entree<void()> ViderFifo;
  unite::point_entree<int(unsigned short*)> LireFifo;
  unite::point_entree<void(unsigned short*, int)> EcrireFifo;
  unite::point_entree<void()> RecupereCalibration;
};

template <class F>
void resoudre(HMODULE m, const char* nom, F& f) {
  f = F(reinterpret_cast<void (*)()>(GetProcAddress(m, nom)));
  if (!f) std::abort();
}

cible& c() {
  static cible t = [] {
    cible r;
    HMODULE m = bibliotheque_a_cote(L"SP5_simulation.dll");
    resoudre(m, "Present", r.Present);
    resoudre(m, "Reset", r.Reset);
    resoudre(m, "LireRegistre", r.LireRegistre);
    resoudre(m, "EcrireRegistre", r.EcrireRegistre);
    resoudre(m, "TailleTransfertFifo", r.TailleTransfertFifo);
    resoudre(m, "ViderFifo", r.ViderFifo);
    resoudre(m, "LireFifo", r.LireFifo);
    resoudre(m, "EcrireFifo", r.EcrireFifo);
    resoudre(m, "RecupereCalibration", r.RecupereCalibration);
    return r;
  }();
  return t;
}

DWORD duree_blocage_ms() {
  const char* v = std::getenv("BLOCAGE_LIREFIFO");
  const long s = v ? std::strtol(v, nullptr, 10) : 30;
  return static_cast<DWORD>(s > 0 && s < 3600 ? s : 30) * 1000;
}

}  // namespace

extern "C" {
__declspec(dllexport) int Present(void) { return c().Present(); }
__declspec(dllexport) void Reset(void) { c().Reset(); }
__declspec(dllexport) unsigned char LireRegistre(unsigned char r) { return c().LireRegistre(r); }
__declspec(dllexport) void EcrireRegistre(unsigned char r, unsigned char v) {
  c().EcrireRegistre(r, v);
}
__declspec(dllexport) void TailleTransfertFifo(int n) { c().TailleTransfertFifo(n); }
__declspec(dllexport) void ViderFifo(void) { c().ViderFifo(); }
__declspec(dllexport) int LireFifo(unsigned short* tampon) {
  std::lock_guard<std::mutex> garde(verrou);
  Sleep(duree_blocage_ms());
  return c().LireFifo(tampon);
}
__declspec(dllexport) void EcrireFifo(unsigned short* tampon, int n) { c().EcrireFifo(tampon, n); }
__declspec(dllexport) void RecupereCalibration(void) { c().RecupereCalibration(); }

BOOL WINAPI DllMain(HINSTANCE, DWORD raison, LPVOID) {
  if (raison == DLL_PROCESS_DETACH) std::lock_guard<std::mutex> garde(verrou);
  return TRUE;
}
}
