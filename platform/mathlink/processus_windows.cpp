// The driver program's process on Windows: CreateProcessW, a job object
// that ends the program with the host, WM_CLOSE to its window,
// TerminateProcess.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>
#include <mutex>

#include "hote.h"
#include "processus.h"

namespace hote {

std::wstring en_large(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring large(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), large.data(), n);
  return large;
}

std::string en_utf8(const std::wstring& large) {
  if (large.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, large.data(), static_cast<int>(large.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, large.data(), static_cast<int>(large.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

namespace {

// The processes started here, by id: the handle is kept until the host
// ends, so the id cannot be given to another process meanwhile and asking
// twice for a status gives the same answer.
std::mutex verrou_processus;
std::map<long, HANDLE> processus_lances;

HANDLE poignee(long processus) {
  std::lock_guard<std::mutex> garde(verrou_processus);
  auto i = processus_lances.find(processus);
  return i == processus_lances.end() ? nullptr : i->second;
}

// Every program the host starts goes into this job, whose last handle the
// host holds: however the host ends (closed console window, killed from
// the task manager), the system then ends the programs with it.
HANDLE tache_commune() {
  static HANDLE const tache = [] {
    // For the tests: a Wine that nests jobs never refuses one, so the
    // refusal of a Windows 7 is asked for by this variable.
    if (GetEnvironmentVariableW(L"HOTE_TACHE_REFUSEE", nullptr, 0) > 0)
      return static_cast<HANDLE>(nullptr);
    HANDLE t = CreateJobObjectW(nullptr, nullptr);
    if (!t) return static_cast<HANDLE>(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(t, JobObjectExtendedLimitInformation, &limites, sizeof limites)) {
      CloseHandle(t);
      return static_cast<HANDLE>(nullptr);
    }
    SetHandleInformation(t, HANDLE_FLAG_INHERIT, 0);
    return t;
  }();
  return tache;
}

// The programs that could not go into the job, ended at the host's exit
// instead, and the error of the first refusal.
std::vector<HANDLE> hors_tache;
DWORD premiere_erreur_tache = 0;

void terminer_hors_tache() {
  std::lock_guard<std::mutex> garde(verrou_processus);
  for (HANDLE h : hors_tache)
    if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 1);
}

// One argument as CommandLineToArgvW (and the C runtime) reads it back.
void ajouter_argument(std::wstring& ligne, const std::wstring& a) {
  if (!ligne.empty()) ligne += L' ';
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    ligne += a;
    return;
  }
  ligne += L'"';
  size_t barres = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++barres;
      continue;
    }
    if (c == L'"')
      ligne.append(2 * barres + 1, L'\\');
    else
      ligne.append(barres, L'\\');
    barres = 0;
    ligne += c;
  }
  ligne.append(2 * barres, L'\\');
  ligne += L'"';
}

BOOL CALLBACK fermer_si_du_processus(HWND fenetre, LPARAM processus) {
  DWORD proprietaire = 0;
  GetWindowThreadProcessId(fenetre, &proprietaire);
  if (static_cast<LPARAM>(proprietaire) == processus) PostMessageW(fenetre, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::wstring ligne_de_commande(const std::vector<std::string>& arguments) {
  std::wstring ligne;
  for (const std::string& a : arguments) ajouter_argument(ligne, en_large(a));
  return ligne;
}

long lancer(const std::vector<std::string>& commande, int port, bool groupe_a_part) {
  std::vector<std::string> arguments = commande_du_pilote(commande, port);
  if (arguments.empty()) return -1;
  std::wstring ligne = ligne_de_commande(arguments);

  // No standard input to compete for; the host's output and error, so that
  // the program's alerts reach the same place as the host's own lines.
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (nul != INVALID_HANDLE_VALUE)
    SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESTDHANDLES;
  demarrage.hStdInput = nul;
  demarrage.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  demarrage.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {demarrage.hStdOutput, demarrage.hStdError})
    if (h && h != INVALID_HANDLE_VALUE)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  PROCESS_INFORMATION info{};
  // Suspended until it is in the job: it must not start a process of its
  // own outside it, nor outlive the host in the instant between. A group of
  // its own ignores the Ctrl-C of the host's console (a program the system
  // attaches to that console would otherwise end at the first one).
  const DWORD drapeaux = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                         (groupe_a_part ? CREATE_NEW_PROCESS_GROUP : 0);
  const BOOL lance = CreateProcessW(nullptr, ligne.data(), nullptr, nullptr, TRUE, drapeaux,
                                    nullptr, nullptr, &demarrage, &info);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!lance) return -1;
  HANDLE t = tache_commune();
  const bool dans_tache = t != nullptr && AssignProcessToJobObject(t, info.hProcess);
  const DWORD erreur = dans_tache ? 0 : t == nullptr ? ERROR_NOT_SUPPORTED : GetLastError();
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  const long id = static_cast<long>(info.dwProcessId);
  std::lock_guard<std::mutex> garde(verrou_processus);
  processus_lances[id] = info.hProcess;
  if (!dans_tache) {
    // The system will not end it with the host: the host's exit does.
    if (hors_tache.empty()) std::atexit(terminer_hors_tache);
    hors_tache.push_back(info.hProcess);
    if (premiere_erreur_tache == 0) premiere_erreur_tache = erreur != 0 ? erreur : 1;
  }
  return id;
}

unsigned long tache_refusee() {
  std::lock_guard<std::mutex> garde(verrou_processus);
  return premiere_erreur_tache;
}

int attendre(long processus, double delai_s) {
  HANDLE h = poignee(processus);
  if (!h) return -1;
  DWORD attente = INFINITE;
  if (delai_s >= 0) {
    const double ms = delai_s * 1000.0;
    attente = ms >= 4e9 ? INFINITE - 1 : static_cast<DWORD>(ms);
  }
  if (WaitForSingleObject(h, attente) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(h, &code)) return -1;
  return static_cast<int>(code);
}

void fermer_fenetre(long processus) {
  HANDLE h = poignee(processus);
  if (!h || WaitForSingleObject(h, 0) == WAIT_OBJECT_0) return;
  EnumWindows(fermer_si_du_processus, static_cast<LPARAM>(processus));
}

void tuer(long processus) {
  HANDLE h = poignee(processus);
  // The status a killed program gets, as a POSIX host reports SIGKILL.
  if (h && WaitForSingleObject(h, 0) != WAIT_OBJECT_0) TerminateProcess(h, 128 + 9);
}

}  // namespace hote
