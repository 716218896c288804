// The library a test library forwards to, taken from the program's folder
// (not its own): the simulated unit put there under another name. Without it
// no call could be served, so the process stops at once.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

inline HMODULE bibliotheque_a_cote(const wchar_t* nom) {
  wchar_t chemin[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, chemin, MAX_PATH);
  DWORD i = n;
  while (i > 0 && chemin[i - 1] != L'\\') --i;
  const std::size_t longueur = std::wcslen(nom) + 1;
  if (i + longueur > MAX_PATH) std::abort();
  std::memcpy(chemin + i, nom, longueur * sizeof(wchar_t));
  HMODULE m = LoadLibraryW(chemin);
  if (m == nullptr) std::abort();
  return m;
}
