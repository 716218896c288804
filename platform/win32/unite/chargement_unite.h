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
  introuvable,   // in neither folder, or it would not load
  architecture,  // a file of that name that is no 32-bit library (a 64-bit DLL)
};

// On Windows: the program's folder (GetModuleFileNameW), then the system's
// 32-bit folder (GetSystemDirectoryW: SysWOW64 on a 64-bit Windows), each by
// its whole path with LoadLibraryExW and LOAD_WITH_ALTERED_SEARCH_PATH, so
// that the library's own dependencies are looked for beside it and neither
// the current directory nor PATH is ever searched, whatever the Windows
// version. On POSIX: the stand-in's LoadLibraryA, the program's folder only.
// Null on failure, with the reason in `echec`.
HMODULE charger_bibliotheque_unite(const char* nom, echec_chargement& echec);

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
