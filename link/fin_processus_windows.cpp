// The end of a process that faults: Windows alone (see fin_processus.h).
#include <atomic>
#include <cstdio>
#include <cstring>

#include "fin_processus.h"
#include "lien.h"

namespace {

constexpr const char* FAUTE_UNITE =
    "Erreur : faute dans la bibliotheque de l'unite, le pilote s'arrete : ";
constexpr const char* FAUTE_PILOTE = "Erreur : faute dans le pilote, il s'arrete : ";

// Whether `chemin` (a module's whole path) is a unit's library: its name,
// or its folder being the program's while it is not the program.
bool bibliotheque_unite(const char* chemin, const char* programme) {
  const char* nom = nom_de_fichier(chemin);
  if (lstrcmpiA(nom, "SP5.dll") == 0 || lstrcmpiA(nom, "SYSAMPCI.dll") == 0) return true;
  if (lstrcmpiA(chemin, programme) == 0) return false;
  const std::size_t dossier = static_cast<std::size_t>(nom - chemin);
  const std::size_t dossier_programme =
      static_cast<std::size_t>(nom_de_fichier(programme) - programme);
  return dossier == dossier_programme &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, chemin, static_cast<int>(dossier),
                        programme, static_cast<int>(dossier)) == CSTR_EQUAL;
}

// Runs in the thread that faulted, with whatever that thread held: only
// the stack, the system's calls and one alert. A second fault while the
// first is being said ends the process at once.
LONG WINAPI fin_sur_faute(EXCEPTION_POINTERS* e) {
  static std::atomic<bool> deja{false};
  if (deja.exchange(true)) TerminateProcess(GetCurrentProcess(), STATUT_FAUTE);
  const EXCEPTION_RECORD* r = e ? e->ExceptionRecord : nullptr;
  const unsigned long code = r ? r->ExceptionCode : 0;
  void* adresse = r ? r->ExceptionAddress : nullptr;

  char programme[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, programme, MAX_PATH);
  char chemin[MAX_PATH] = "";
  HMODULE module = nullptr;
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(adresse), &module))
    GetModuleFileNameA(module, chemin, MAX_PATH);

  const bool unite = chemin[0] != '\0' && bibliotheque_unite(chemin, programme);
  // The texts end with what faulted, as the others end with a name.
  char ou[MAX_PATH + 32];
  if (chemin[0] != '\0')
    std::snprintf(ou, sizeof ou, "%s", nom_de_fichier(chemin));
  else
    std::snprintf(ou, sizeof ou, "adresse %p", adresse);
  char texte[MAX_PATH + 200];
  std::snprintf(texte, sizeof texte, "%s%s (exception 0x%08lX)", unite ? FAUTE_UNITE : FAUTE_PILOTE,
                ou, code);
  MLAlert(environnement_ml, texte);
  terminer_processus(unite ? STATUT_FAUTE_BIBLIOTHEQUE : STATUT_FAUTE);
}

}  // namespace

void installer_fin_sur_faute() {
  // No box for a library the loader cannot find or load, none for a fault
  // (Windows Error Reporting), none for a drive without its medium. Kept
  // for the child processes too, which is what these bits mean.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(fin_sur_faute);
}
