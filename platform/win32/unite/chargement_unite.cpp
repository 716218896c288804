#include "chargement_unite.h"

#include <string>

namespace unite {

#if defined(_WIN32)

namespace {

// Windows' own error for a file that is no library of this process's kind.
constexpr DWORD ERREUR_FORMAT = ERROR_BAD_EXE_FORMAT;  // 193

std::wstring dossier_systeme() {
  wchar_t chemin[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(chemin, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring s(chemin, n);
  if (s.back() != L'\\') s += L'\\';
  return s;
}

}  // namespace

std::wstring en_large(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int taille = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), taille, nullptr, 0);
  if (n <= 0) return {};
  std::wstring s(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), taille, s.data(), n);
  return s;
}

std::string en_utf8(std::wstring_view large) {
  if (large.empty()) return {};
  const int taille = static_cast<int>(large.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, large.data(), taille, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, large.data(), taille, s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring dossier_programme() {
  std::wstring chemin(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
    if (n == 0) return {};
    if (n < chemin.size()) {
      chemin.resize(n);
      break;
    }
    // A path of more than 32767 characters cannot be.
    if (chemin.size() >= 32768) return {};
    chemin.resize(chemin.size() * 2);
  }
  const auto p = chemin.find_last_of(L"\\/");
  return p == std::wstring::npos ? std::wstring() : chemin.substr(0, p + 1);
}

HMODULE charger_bibliotheque_unite(const char* nom, echec_chargement& echec) {
  echec = echec_chargement::introuvable;
  const std::wstring fichier = en_large(nom);
  if (fichier.empty()) return nullptr;
  bool mauvais_format = false;
  for (const std::wstring& dossier : {dossier_programme(), dossier_systeme()}) {
    if (dossier.empty()) continue;
    const std::wstring chemin = dossier + fichier;
    HMODULE module = LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module != nullptr) {
      echec = echec_chargement::aucun;
      return module;
    }
    if (GetLastError() == ERREUR_FORMAT) mauvais_format = true;
  }
  if (mauvais_format) echec = echec_chargement::architecture;
  return nullptr;
}

#else

HMODULE charger_bibliotheque_unite(const char* nom, echec_chargement& echec) {
  HMODULE module = LoadLibraryA(nom);
  echec = module != nullptr                        ? echec_chargement::aucun
          : GetLastError() == ERROR_BAD_EXE_FORMAT ? echec_chargement::architecture
                                                   : echec_chargement::introuvable;
  return module;
}

#endif

}  // namespace unite
