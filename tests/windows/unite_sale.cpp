// A unit's library as a careless vendor might build it, for the tests of the
// driver's calls under Wine. One file exports the entry points of both
// units; a test copies it beside the program as SP5.dll or SYSAMPCI.dll and
// puts the simulated unit beside it as SP5_simulation.dll or
// SYSAMPCI_simulation.dll. Every call is forwarded to the simulated unit,
// then, just before the return, the library leaves what UNITE_SALE names
// (several joined by '+'):
//   reel       a real on the x87 stack from each entry point the driver
//              declares void (a function that returns a double, its result
//              ignored)
//   mmx        MMX registers used without EMMS: every x87 register taken
//   controle   the x87 control word changed: rounding toward zero, 24-bit
//              precision, the precision exception unmasked
//   mxcsr      MXCSR changed: rounding upward, the precision exception
//              unmasked
//   direction  the direction flag set
// and UNITE_FAUTE=NAME:N makes the N-th call of entry point NAME fault
// (a write to an address nobody maps) before it is forwarded, so the
// simulated unit's journal holds exactly the calls that returned;
// UNITE_FAUTE=NAME:N:pilote makes it fault in the program's own image
// instead (a jump to its headers, which are not code), as a fault of the
// driver itself would.
// Present and SystemePresent first look at the process's error mode: a
// driver that let the loader or the system open a box (one of the bits
// SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX, SEM_NOOPENFILEERRORBOX
// missing) gets the unit answered absent, and the mode said on stderr.
// Built cdecl and, with SIMULATION_STDCALL, stdcall with plain names.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "a_cote.h"
#include "point_entree.h"

#if defined(SIMULATION_STDCALL)
#define CONVENTION __stdcall
#else
#define CONVENTION
#endif
#define EXPORTE extern "C" __declspec(dllexport)

namespace {

struct salete {
  bool reel = false, mmx = false, controle = false, mxcsr = false, direction = false;
  std::string point_faute;
  long appel_faute = 0;
  bool faute_pilote = false;
};

const salete& config() {
  static const salete s = [] {
    salete r;
    const char* v = std::getenv("UNITE_SALE");
    const std::string t = v ? v : "";
    r.reel = t.find("reel") != std::string::npos;
    r.mmx = t.find("mmx") != std::string::npos;
    r.controle = t.find("controle") != std::string::npos;
    r.mxcsr = t.find("mxcsr") != std::string::npos;
    r.direction = t.find("direction") != std::string::npos;
    const char* f = std::getenv("UNITE_FAUTE");
    const std::string ft = f ? f : "";
    const auto deux_points = ft.find(':');
    if (deux_points != std::string::npos) {
      r.point_faute = ft.substr(0, deux_points);
      r.appel_faute = std::strtol(ft.c_str() + deux_points + 1, nullptr, 10);
      r.faute_pilote = ft.find(":pilote", deux_points + 1) != std::string::npos;
    }
    return r;
  }();
  return s;
}

template <class S>
unite::point_entree<S> point(HMODULE m, const char* nom) {
  unite::point_entree<S> p(reinterpret_cast<void (*)()>(GetProcAddress(m, nom)));
  if (!p) std::abort();
  return p;
}

// The unit's simulated library beside the program, loaded at the first call.
HMODULE sp5() {
  static HMODULE m = bibliotheque_a_cote(L"SP5_simulation.dll");
  return m;
}
HMODULE pci() {
  static HMODULE m = bibliotheque_a_cote(L"SYSAMPCI_simulation.dll");
  return m;
}

// Called at each entry, before the forward: the fault, when this is its call.
void compter(const char* nom) {
  const salete& s = config();
  if (s.point_faute != nom) return;
  static std::atomic<long> appels{0};
  if (++appels != s.appel_faute) return;
  if (s.faute_pilote) {
    void (*volatile dans_le_programme)() =
        reinterpret_cast<void (*)()>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
    dans_le_programme();
  }
  volatile std::uintptr_t adresse = 0x10;
  *reinterpret_cast<volatile int*>(adresse) = 1;
}

// Whether the driver keeps every box away, said once on stderr when not.
bool mode_erreur_sans_boite() {
  constexpr UINT attendu = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  const UINT mode = GetErrorMode();
  if ((mode & attendu) == attendu) return true;
  static std::atomic<bool> dit{false};
  if (!dit.exchange(true)) {
    char texte[96];
    const int n = std::snprintf(texte, sizeof texte, "unite_sale: mode d'erreur 0x%04X, il manque 0x%04X\r\n",
                                static_cast<unsigned>(mode), static_cast<unsigned>(attendu & ~mode));
    DWORD ecrits = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), texte, static_cast<DWORD>(n), &ecrits, nullptr);
  }
  return false;
}

// The last thing an entry point does: what is left for the caller. Nothing
// after it but the return.
__attribute__((always_inline)) inline void salir(bool vide) {
  const salete& s = config();
  static const unsigned short mot_controle = 0x0C5F;  // toward zero, 24 bits, PE unmasked
  static const unsigned int registre_mxcsr = 0x4F80;  // upward, PE unmasked
  if (s.reel && vide) asm volatile("fld1" ::: "memory");
  if (s.mmx) asm volatile("pxor %%mm0, %%mm0" ::: "mm0");
  if (s.controle) asm volatile("fldcw %0" ::"m"(mot_controle));
  if (s.mxcsr) asm volatile("ldmxcsr %0" ::"m"(registre_mxcsr));
  if (s.direction) asm volatile("std" ::: "memory");
}

}  // namespace

#define APPEL_VIDE(bib, nom, signature, ...) \
  compter(#nom);                              \
  point<signature>(bib(), #nom)(__VA_ARGS__); \
  salir(true)
#define APPEL_VALEUR(bib, nom, signature, ...)              \
  compter(#nom);                                            \
  const auto resultat = point<signature>(bib(), #nom)(__VA_ARGS__); \
  salir(false);                                             \
  return resultat

// ---- SP5.dll -----------------------------------------------------------------

EXPORTE int CONVENTION Present(void) {
  if (!mode_erreur_sans_boite()) return 0;
  APPEL_VALEUR(sp5, Present, int());
}
EXPORTE void CONVENTION Reset(void) { APPEL_VIDE(sp5, Reset, void()); }
EXPORTE unsigned char CONVENTION LireRegistre(unsigned char r) {
  APPEL_VALEUR(sp5, LireRegistre, unsigned char(unsigned char), r);
}
EXPORTE void CONVENTION EcrireRegistre(unsigned char r, unsigned char v) {
  APPEL_VIDE(sp5, EcrireRegistre, void(unsigned char, unsigned char), r, v);
}
EXPORTE void CONVENTION TailleTransfertFifo(int n) {
  APPEL_VIDE(sp5, TailleTransfertFifo, void(int), n);
}
EXPORTE void CONVENTION ViderFifo(void) { APPEL_VIDE(sp5, ViderFifo, void()); }
EXPORTE int CONVENTION LireFifo(unsigned short* t) {
  APPEL_VALEUR(sp5, LireFifo, int(unsigned short*), t);
}
EXPORTE void CONVENTION EcrireFifo(unsigned short* t, int n) {
  APPEL_VIDE(sp5, EcrireFifo, void(unsigned short*, int), t, n);
}
EXPORTE void CONVENTION RecupereCalibration(void) {
  APPEL_VIDE(sp5, RecupereCalibration, void());
}

// ---- SYSAMPCI.dll ------------------------------------------------------------

EXPORTE int CONVENTION SystemePresent(void) {
  if (!mode_erreur_sans_boite()) return 0;
  APPEL_VALEUR(pci, SystemePresent, int());
}
EXPORTE void CONVENTION RenvoyerSysteme(void) { APPEL_VIDE(pci, RenvoyerSysteme, void()); }
EXPORTE void CONVENTION EcrireCalibreEA(int voie, int calibre) {
  APPEL_VIDE(pci, EcrireCalibreEA, void(int, int), voie, calibre);
}
EXPORTE void CONVENTION ProgrammerEtatSysteme(int etat, int differentiel) {
  APPEL_VIDE(pci, ProgrammerEtatSysteme, void(int, int), etat, differentiel);
}
EXPORTE void CONVENTION ProgrammerDeclenchement(int source, double seuil, int front) {
  APPEL_VIDE(pci, ProgrammerDeclenchement, void(int, double, int), source, seuil, front);
}
EXPORTE void CONVENTION PreparerAcquisition(int nb, int mode, double periode,
                                           const unsigned char* liste, int option) {
  APPEL_VIDE(pci, PreparerAcquisition, void(int, int, double, const unsigned char*, int), nb, mode,
             periode, liste, option);
}
EXPORTE void CONVENTION AcquerirTable(short* table, int* nb) {
  APPEL_VIDE(pci, AcquerirTable, void(short*, int*), table, nb);
}
EXPORTE void CONVENTION PreparerEmission(int nb, int repetition, double periode,
                                        const unsigned char* liste, int option) {
  APPEL_VIDE(pci, PreparerEmission, void(int, int, double, const unsigned char*, int), nb,
             repetition, periode, liste, option);
}
EXPORTE void CONVENTION EmettreSorties(short* table) {
  APPEL_VIDE(pci, EmettreSorties, void(short*), table);
}
EXPORTE void CONVENTION EcrireSA_Entier(int sortie, int code) {
  APPEL_VIDE(pci, EcrireSA_Entier, void(int, int), sortie, code);
}
EXPORTE int CONVENTION LireEA_Entier(unsigned char voie, int mode) {
  APPEL_VALEUR(pci, LireEA_Entier, int(unsigned char, int), voie, mode);
}
EXPORTE void CONVENTION ProgrammerAccesRapide(int actif, int voie, int mode) {
  APPEL_VIDE(pci, ProgrammerAccesRapide, void(int, int, int), actif, voie, mode);
}
