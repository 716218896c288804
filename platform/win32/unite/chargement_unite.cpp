#include "chargement_unite.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace unite {

echec_chargement sorte_echec(unsigned long erreur) {
  switch (erreur) {
    case ERROR_BAD_EXE_FORMAT:  // 193
      return echec_chargement::architecture;
    case ERROR_MOD_NOT_FOUND:  // 126: the file is there, so one of its imports is not
      return echec_chargement::dependance;
    case ERROR_PROC_NOT_FOUND:  // 127
      return echec_chargement::importation;
    case ERROR_DLL_INIT_FAILED:  // 1114
      return echec_chargement::initialisation;
    default:
      return echec_chargement::autre;
  }
}

std::string texte_echec(const textes_chargement& t, const raison_echec& raison) {
  switch (raison.sorte) {
    case echec_chargement::aucun:
    case echec_chargement::introuvable:
      return t.introuvable;
    case echec_chargement::architecture:
      return t.architecture;
    case echec_chargement::dependance:
      return std::string(t.dependance) +
             (raison.manque.empty() ? "(Windows ne dit pas laquelle)" : raison.manque);
    case echec_chargement::importation:
      return std::string(t.importation) + "(Windows ne dit pas lequel)";
    case echec_chargement::initialisation:
      return t.initialisation;
    case echec_chargement::autre:
      break;
  }
  char texte[256];
  std::snprintf(texte, sizeof texte, t.autre, static_cast<int>(raison.erreur));
  return texte;
}

#if defined(_WIN32)

namespace {

// A folder the system names (GetSystemDirectoryW, GetWindowsDirectoryW),
// its separator included; empty when the system cannot tell.
std::wstring dossier_windows(UINT(WINAPI* lire)(LPWSTR, UINT)) {
  wchar_t chemin[MAX_PATH + 1];
  const UINT n = lire(chemin, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring s(chemin, n);
  if (s.back() != L'\\') s += L'\\';
  return s;
}

std::wstring dossier_systeme() { return dossier_windows(GetSystemDirectoryW); }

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

namespace {

// A file (not a folder) at `chemin`.
bool fichier_present(const std::wstring& chemin) {
  const DWORD attributs = GetFileAttributesW(chemin.c_str());
  return attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The names of the DLLs the PE file `chemin` imports, read from its import
// table; empty when the file cannot be read or is no PE file. Every offset
// is checked against the file's size: the file is outside input.
std::vector<std::string> imports(const std::wstring& chemin) {
  std::vector<std::string> noms;
  HANDLE h = CreateFileW(chemin.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return noms;
  LARGE_INTEGER taille{};
  std::vector<unsigned char> f;
  // A vendor's DLL is a few megabytes; beyond 64 nothing is read.
  if (GetFileSizeEx(h, &taille) && taille.QuadPart > 0 && taille.QuadPart <= (64 << 20)) {
    f.resize(static_cast<std::size_t>(taille.QuadPart));
    DWORD lus = 0;
    if (!ReadFile(h, f.data(), static_cast<DWORD>(f.size()), &lus, nullptr) || lus != f.size())
      f.clear();
  }
  CloseHandle(h);
  const auto mot = [&](std::size_t p, std::size_t n) -> std::uint32_t {
    if (p > f.size() || n > f.size() - p) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(f[p + i]) << (8 * i);
    return v;
  };
  if (f.size() < 64 || mot(0, 2) != 0x5A4D) return noms;  // "MZ"
  const std::size_t pe = mot(0x3C, 4);
  if (mot(pe, 4) != 0x00004550) return noms;  // "PE\0\0"
  const std::size_t nb_sections = mot(pe + 6, 2);
  const std::size_t taille_optionnel = mot(pe + 20, 2);
  const std::size_t optionnel = pe + 24;
  const std::uint32_t magique = mot(optionnel, 2);
  const std::size_t repertoires = optionnel + (magique == 0x20B ? 112 : 96);
  if (magique != 0x10B && magique != 0x20B) return noms;
  if (mot(repertoires - 4, 4) < 2) return noms;  // no import directory
  const std::uint32_t rva_imports = mot(repertoires + 8, 4);
  const std::size_t sections = optionnel + taille_optionnel;
  // A virtual address in the file, through the section that holds it.
  const auto position = [&](std::uint32_t rva) -> std::size_t {
    for (std::size_t i = 0; i < nb_sections && i < 96; ++i) {
      const std::size_t s = sections + 40 * i;
      const std::uint32_t adresse = mot(s + 12, 4), taille_virtuelle = mot(s + 8, 4);
      const std::uint32_t taille_brute = mot(s + 16, 4), brut = mot(s + 20, 4);
      const std::uint32_t etendue = taille_virtuelle > taille_brute ? taille_virtuelle : taille_brute;
      if (rva >= adresse && rva - adresse < etendue) return brut + (rva - adresse);
    }
    return f.size();
  };
  if (rva_imports == 0) return noms;
  for (std::size_t d = position(rva_imports); d + 20 <= f.size() && noms.size() < 256; d += 20) {
    const std::uint32_t rva_nom = mot(d + 12, 4);
    if (rva_nom == 0) break;
    std::size_t p = position(rva_nom);
    std::string nom;
    while (p < f.size() && f[p] != 0 && nom.size() < 255) nom += static_cast<char>(f[p++]);
    if (!nom.empty()) noms.push_back(nom);
  }
  return noms;
}

// The first library that `chemin` imports, directly or through one that
// stands beside it, that neither its folder, the system's folders nor the
// loaded modules hold. The names of API sets (api-ms-*, ext-ms-*) are the
// system's own and never files.
std::string dependance_absente(const std::wstring& chemin, const std::wstring& dossier,
                               int profondeur) {
  const std::wstring systeme[] = {dossier_systeme(), dossier_windows(GetWindowsDirectoryW)};
  const auto du_systeme = [&](const std::wstring& large) {
    for (const std::wstring& d : systeme)
      if (!d.empty() && fichier_present(d + large)) return true;
    return false;
  };
  for (const std::string& nom : imports(chemin)) {
    std::string minuscule = nom;
    for (char& c : minuscule) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (minuscule.rfind("api-ms-", 0) == 0 || minuscule.rfind("ext-ms-", 0) == 0) continue;
    const std::wstring large = en_large(nom);
    if (large.empty()) continue;
    const std::wstring voisin = dossier + large;
    if (fichier_present(voisin)) {
      if (profondeur > 0) {
        std::string plus_loin = dependance_absente(voisin, dossier, profondeur - 1);
        if (!plus_loin.empty()) return plus_loin;
      }
      continue;
    }
    if (GetModuleHandleW(large.c_str()) != nullptr || du_systeme(large)) continue;
    return nom;
  }
  return {};
}

}  // namespace

HMODULE charger_bibliotheque_unite(const char* nom, raison_echec& raison) {
  raison = {echec_chargement::introuvable, 0, {}};
  const std::wstring fichier = en_large(nom);
  if (fichier.empty()) return nullptr;
  bool present = false;
  for (const std::wstring& dossier : {dossier_programme(), dossier_systeme()}) {
    if (dossier.empty()) continue;
    const std::wstring chemin = dossier + fichier;
    HMODULE module = LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module != nullptr) {
      raison = {};
      return module;
    }
    const DWORD erreur = GetLastError();
    // The first folder where the file stands says why; one where it does
    // not is only a place it is not.
    if (present || !fichier_present(chemin)) continue;
    present = true;
    raison = {sorte_echec(erreur), erreur, {}};
    if (raison.sorte == echec_chargement::dependance)
      raison.manque = dependance_absente(chemin, dossier, 2);
  }
  return nullptr;
}

#else

HMODULE charger_bibliotheque_unite(const char* nom, raison_echec& raison) {
  HMODULE module = LoadLibraryA(nom);
  // The stand-in tells only a file of another kind (193) from the rest: a
  // file of the process's own kind that dlopen refuses is taken as absent.
  const DWORD erreur = module != nullptr ? 0 : GetLastError();
  raison = module != nullptr                     ? raison_echec{}
           : erreur == ERROR_BAD_EXE_FORMAT ? raison_echec{echec_chargement::architecture, erreur, {}}
                                            : raison_echec{echec_chargement::introuvable, erreur, {}};
  return module;
}

#endif

}  // namespace unite
