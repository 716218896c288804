// systeme.h on Windows: the wide-character calls, UTF-8 at their edges.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "hote.h"
#include "morceaux.h"
#include "sequences.h"
#include "systeme.h"

namespace console::systeme {

using hote::en_large;
using hote::en_utf8;

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* larges = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!larges) return {argv, argv + argc};
  std::vector<std::string> a;
  for (int i = 0; i < n; ++i) a.push_back(en_utf8(larges[i]));
  LocalFree(larges);
  return a;
}

std::string dossier_programme(const std::string& argv0) {
  std::wstring c(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, c.data(), static_cast<DWORD>(c.size()));
  std::string chemin = n > 0 && n < c.size() ? en_utf8(c.substr(0, n)) : argv0;
  size_t barre = chemin.find_last_of("\\/");
  return barre == std::string::npos ? std::string(".") : chemin.substr(0, barre);
}

std::string pilote_a_cote(const std::string& dossier) { return dossier + "\\acquisition.exe"; }

bool terminal(int flux) {
  const DWORD quoi[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (flux < 0 || flux > 2) return false;
  DWORD mode = 0;
  // A console handle answers GetConsoleMode; a file, a pipe or NUL does not
  // (_isatty takes NUL for a terminal).
  return GetConsoleMode(GetStdHandle(quoi[flux]), &mode) != 0;
}

namespace {

// The console window's output code page before the console changed it, put
// back at its end: the window outlives the console, and the next program
// run in it would read its bytes as UTF-8. Atomic: the control handler's
// thread may put it back while the program ends.
std::atomic<UINT> page_de_code_initiale{0};
// Whether standard error is a console window that reads terminal sequences
// (ESC [ K for the progress line).
bool sequences = false;

// Standard error's console window, for sequences_lues.
struct fenetre_erreurs {
  HANDLE h;
  bool lire_mode(unsigned long* mode) {
    DWORD m = 0;
    if (!GetConsoleMode(h, &m)) return false;
    *mode = m;
    return true;
  }
  bool poser_mode(unsigned long mode) { return SetConsoleMode(h, static_cast<DWORD>(mode)) != 0; }
  int essai() {
    // A screen buffer of the console's own that is never made active: what
    // is written there is seen by nobody.
    HANDLE b = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (b == INVALID_HANDLE_VALUE) return -1;
    int colonne = -1;
    DWORD m = 0;
    DWORD n = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleMode(b, &m) &&
        SetConsoleMode(b, m | ENABLE_PROCESSED_OUTPUT | traitement_terminal) &&
        WriteConsoleW(b, L"\x1b" L"7", 2, &n, nullptr) && GetConsoleScreenBufferInfo(b, &info))
      colonne = info.dwCursorPosition.X;
    CloseHandle(b);
    return colonne;
  }
};

}  // namespace

void remettre_page_de_code() {
  if (const UINT page = page_de_code_initiale.exchange(0); page != 0) SetConsoleOutputCP(page);
}

void preparer_flux() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const UINT page = GetConsoleOutputCP();
  if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    page_de_code_initiale.store(page);
    std::atexit(remettre_page_de_code);
  }
  // The progress line is rewritten in place with "\r" and ESC [ K; where
  // the window reads no sequences, it is rubbed out with blanks instead
  // (see sequences_terminal).
  fenetre_erreurs erreurs{GetStdHandle(STD_ERROR_HANDLE)};
  sequences = sequences_lues(erreurs);
}

bool sequences_terminal() { return sequences; }

namespace {

std::atomic<bool> invite{false};
std::atomic<bool> abandon{false};

}  // namespace

bool a_l_invite() { return invite.load(); }

void abandonner_ligne() {
  abandon.store(true);
  // The console's line input ends at Enter only: one is put in its input,
  // and the line it ends is dropped.
  INPUT_RECORD touche[2]{};
  for (int i = 0; i < 2; ++i) {
    touche[i].EventType = KEY_EVENT;
    touche[i].Event.KeyEvent.bKeyDown = i == 0;
    touche[i].Event.KeyEvent.wRepeatCount = 1;
    touche[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    touche[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD ecrits = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), touche, 2, &ecrits);
}

int lire_ligne_console(std::string* ligne) {
  HANDLE entree = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(entree, &mode)) return -1;
  struct a_l_invite_pendant {
    a_l_invite_pendant() { invite.store(true); }
    ~a_l_invite_pendant() { invite.store(false); }
  } garde;
  abandon.store(false);
  std::wstring lu;
  for (;;) {
    wchar_t morceau[512];
    DWORD n = 0;
    if (!ReadConsoleW(entree, morceau, 512, &n, nullptr)) {
      // Ctrl-C cuts the line short: an empty line, as at a POSIX prompt.
      if (GetLastError() == ERROR_OPERATION_ABORTED) {
        ligne->clear();
        return 1;
      }
      return lu.empty() ? 0 : 1;
    }
    if (n == 0) {
      // Ctrl-C at the prompt also comes back as nothing read.
      if (lu.empty()) {
        ligne->clear();
        return 1;
      }
      break;
    }
    lu.append(morceau, n);
    if (lu.back() == L'\n') break;
  }
  if (abandon.exchange(false)) {
    ligne->clear();
    return 1;
  }
  while (!lu.empty() && (lu.back() == L'\n' || lu.back() == L'\r')) lu.pop_back();
  // Ctrl-Z at the start of a line is the end of input, as for the C runtime.
  if (!lu.empty() && lu[0] == 0x1a) return 0;
  *ligne = en_utf8(lu);
  return 1;
}

void ecrire(std::FILE* flux, std::string_view texte) {
  const DWORD quel = flux == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(quel);
  DWORD mode = 0;
  if ((flux != stdout && flux != stderr) || !GetConsoleMode(h, &mode)) {
    std::fwrite(texte.data(), 1, texte.size(), flux);
    return;
  }
  std::fflush(flux);
  const std::wstring large = en_large(std::string(texte));
  ecrire_en_morceaux(large.data(), large.size(),
                     [h](const wchar_t* debut, std::size_t n, std::size_t* ecrits) {
                       DWORD pris = 0;
                       const bool reussi =
                           WriteConsoleW(h, debut, static_cast<DWORD>(n), &pris, nullptr) != 0;
                       *ecrits = pris;
                       return reussi;
                     });
}

std::FILE* ouvrir(const std::string& utf8, const char* mode) {
  return _wfopen(en_large(utf8).c_str(), en_large(mode).c_str());
}

const char* const fin_de_saisie = "Ctrl-Z puis Entree";
const char* const origine_gnuplot = "gnuplot pour Windows, de gnuplot.info, avec son dossier bin dans le PATH";

}  // namespace console::systeme
