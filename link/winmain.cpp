// The program's entry: its icon window first, then the link named on its
// command line. On POSIX, main() comes here too.
#include "fin_processus.h"
#include "lien.h"

namespace {

// A unit's library must come from the program's folder or the system's,
// never from the current directory or a folder of PATH, where anyone may
// have put a file of the same name. Windows searches those too unless told
// otherwise; the call exists from Windows 8 (and an update of Windows 7), so
// it is looked up rather than imported. The POSIX stand-in loads from the
// program's folder only and has no kernel32 to look into.
void restreindre_recherche_bibliotheques() {
  HMODULE noyau = GetModuleHandleA("kernel32.dll");
  if (noyau == nullptr) return;
  using fixer_dossiers_t = BOOL(WINAPI*)(DWORD);
  FARPROC adresse = GetProcAddress(noyau, "SetDefaultDllDirectories");
  if (adresse == nullptr) return;
  // Through void(*)(): the one function type a cast may go through unflagged.
  auto fixer = reinterpret_cast<fixer_dossiers_t>(reinterpret_cast<void (*)()>(adresse));
  fixer(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int executer_programme(HINSTANCE instance, LPSTR ligne, int commande) {
  installer_fin_sur_faute();
  restreindre_recherche_bibliotheques();
  if (creer_fenetre_icone(instance, commande) == nullptr) return 1;

  char* arguments[MAX_ARGUMENTS];
  char caracteres[TAILLE_ARGUMENTS];
  char** fin_arguments = arguments + MAX_ARGUMENTS;
  char* debut_caracteres = caracteres;
  char vide[] = "";
  char* reste = ligne ? ligne : vide;
  MLScanString(arguments, &fin_arguments, &reste, &debut_caracteres, caracteres + TAILLE_ARGUMENTS);
  return executer_lien(static_cast<int>(fin_arguments - arguments), arguments);
}

// A background acquisition is never joined and may still be running when the
// link is closed: returning would have the C runtime tear down the program's
// statics (the acquisition's buffers among them) and the unit's library
// under it, and ExitProcess would run the library's detach code with that
// thread killed inside it. terminer_processus ends it all at once.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR ligne, int commande) {
  terminer_processus(static_cast<UINT>(executer_programme(instance, ligne, commande)));
}
