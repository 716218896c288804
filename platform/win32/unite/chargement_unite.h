// Loading a unit's vendor library by its file name, from the two folders
// where it may be and nowhere else.
#ifndef PLATFORM_WIN32_CHARGEMENT_UNITE_H
#define PLATFORM_WIN32_CHARGEMENT_UNITE_H

#include <windows.h>

#include <string>
#include <string_view>

namespace unite {

enum class echec_chargement {
  aucun,
  introuvable,     // in neither folder
  architecture,    // a file of that name that is no 32-bit library (a 64-bit DLL): error 193
  dependance,      // there, but a library it imports is missing: error 126
  importation,     // there, but an entry point it imports is missing: error 127
  initialisation,  // there, but its DllMain refused the load: error 1114
  autre,           // there, refused for another reason (the error kept)
};

// Why a library that is there did not load: what Windows said, and the
// library it imports that is missing (error 126) where one was found by
// reading its import table, the first of them; empty when none was.
struct raison_echec {
  echec_chargement sorte = echec_chargement::aucun;
  unsigned long erreur = 0;
  std::string manque;
};

// The driver's texts for each reason, the unit's file named in them. Those
// that end with ": " take what is missing after them; `autre` holds one %d
// for Windows' error.
struct textes_chargement {
  const char* introuvable;
  const char* architecture;
  const char* dependance;
  const char* importation;
  const char* initialisation;
  const char* autre;
};

// The text for `raison` (never called with aucun). What Windows does not
// name is said so.
std::string texte_echec(const textes_chargement& t, const raison_echec& raison);

// Which reason a library that is there but refused by the loader with
// `erreur` gets (no import table read).
echec_chargement sorte_echec(unsigned long erreur);

// On Windows: the program's folder (GetModuleFileNameW), then the system's
// 32-bit folder (GetSystemDirectoryW: SysWOW64 on a 64-bit Windows), each by
// its whole path with LoadLibraryExW and LOAD_WITH_ALTERED_SEARCH_PATH, so
// that the library's own dependencies are looked for beside it and neither
// the current directory nor PATH is ever searched, whatever the Windows
// version. On POSIX: the stand-in's LoadLibraryA, the program's folder only.
// Null on failure, with the reason in `raison`: the first folder where the
// file is there decides it; introuvable when it is in neither.
HMODULE charger_bibliotheque_unite(const char* nom, raison_echec& raison);

#if defined(_WIN32)
// The folder of the running program (GetModuleFileNameW, whatever its
// length), its separator included; empty when the system cannot tell.
std::wstring dossier_programme();

// Paths and names are kept in UTF-8 and given to Windows' wide calls in
// UTF-16, so that a folder whose name is outside the ANSI code page works
// as any other. Empty for an empty text or one the system cannot convert.
std::wstring en_large(std::string_view utf8);
std::string en_utf8(std::wstring_view large);
#endif

}  // namespace unite

#endif
