// What only Windows shows of the driver, checked from another Windows process
// (run under Wine by tests/windows/sous_wine.sh):
//
//   verifier_fenetre fenetre NOM_DU_LIEN
//     The driver is running, its link open under NOM_DU_LIEN and waiting for
//     a packet. Its icon window has the class "mprepIcon", is minimised and
//     titled "acquisition(NOM_DU_LIEN)"; asking it to open (WM_QUERYOPEN) is
//     refused, and so is a restore from its system menu; WM_CLOSE posted to
//     it ends the driver with status 0 and takes the window away.
//
//   verifier_fenetre sans_fenetre PROGRAMME
//     PROGRAMME started with the show command 0 (SW_HIDE) and link arguments
//     to a port we listen on: it ends at once with status 1, without
//     creating its window or reaching the port.
//
//   verifier_fenetre alerte PROGRAMME [ARGUMENTS]
//     PROGRAMME started with ARGUMENTS (a command line whose link cannot be
//     opened) and no standard handles, as from the desktop: the alert is a
//     message box titled with the program's name
//     ("acquisition"), saying "Erreur ..."; once it is answered (as a user
//     would, with its button) the program ends with status 1. The box is
//     found and answered from here, so nobody has to click.
//
//   verifier_fenetre fermer NOM_DU_LIEN ATTENTE_MS BORNE_MS
//     The driver's window as above, found, then ATTENTE_MS later (the driver
//     busy in a call meanwhile) it still answers a sent message within 1 s,
//     as a window that Windows does not call "not responding"; WM_CLOSE is
//     posted to it, and the driver's process must be gone within BORNE_MS.
//
//   verifier_fenetre tache LIGNE_DE_COMMANDE
//     Starts LIGNE_DE_COMMANDE (a console.exe, say) suspended inside a job of
//     our own that ends its processes when closed, then lets it run, as a
//     launcher that puts what it starts in a job does (Windows 7 allows no
//     job inside it). Standard handles are inherited. The status is the
//     program's own; once it has ended, the job is closed.
//
//   verifier_fenetre fenetre_console RAPPORT SAISIE CTRL_C LIGNE_DE_COMMANDE
//     Run in a console window (under Wine: on a pseudo-terminal). Sets the
//     window's output code page to 850 and standard error's mode without
//     virtual-terminal processing, then starts LIGNE_DE_COMMANDE (a
//     console.exe) in the same window. Its standard input: the window for
//     SAISIE "-"; the lines of FILE typed into the window for
//     "clavier:FILE"; FILE itself otherwise. CTRL_C: "-", or the times in
//     ms, comma-separated, after the program put the window in UTF-8, at
//     which Ctrl-C is sent to the window's processes (this one keeps
//     going). Once it has ended (killed after 90 s), writes RAPPORT, one
//     "key value" a line: statut, page_avant, page_utf8_vue (0 or 1),
//     page_apres, mode_vt_apres (standard error's mode bit, 0 or 1),
//     echappements_max (the most ESC cells the window held at once, looked
//     at every 50 ms), pages_aux_ctrl_c (the window's code page as each
//     Ctrl-C was sent, comma-separated; "-" for none), then "vu" lines
//     (each distinct row of the window seen while it ran) and "ecran" lines
//     (its rows at the end), trailing blanks cut. What the window shows
//     cannot be read from the pseudo-terminal (Wine's console redraws it
//     its own way), so it is read from the window.
//
//   verifier_fenetre temoin_fenetre
//     Does to its console window what a console.exe must not: writes ESC [K
//     to standard error (as text where the window reads no sequences), then
//     300 ms later leaves the window in code page 437, never having put it
//     in UTF-8, and standard error with virtual-terminal processing on. Run
//     by fenetre_console, it shows that fenetre_console sees all three.
//
// One line per check, "ok: ..." or "ECHEC: ..."; the exit status is the
// number of failed checks (2 for a usage error). Every wait is bounded.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int echecs = 0;

void verifier(bool condition, const char* format, ...) {
  char texte[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(texte, sizeof texte, format, args);
  va_end(args);
  std::printf("%s: %s\n", condition ? "ok" : "ECHEC", texte);
  std::fflush(stdout);
  if (!condition) ++echecs;
}

// The program of `processus` ends within 20 s (killed otherwise) with
// status 1; the handle is closed.
void finit_avec_1(HANDLE processus, const char* comment) {
  DWORD attente = WaitForSingleObject(processus, 20000);
  verifier(attente == WAIT_OBJECT_0, "%s", comment);
  if (attente != WAIT_OBJECT_0) TerminateProcess(processus, 99);
  DWORD statut = 259;
  GetExitCodeProcess(processus, &statut);
  verifier(statut == 1, "its exit status is 1 (got %lu)", static_cast<unsigned long>(statut));
  CloseHandle(processus);
}

std::string titre_de(HWND fenetre) {
  char titre[256] = "";
  GetWindowTextA(fenetre, titre, static_cast<int>(sizeof titre));
  return titre;
}

std::string classe_de(HWND fenetre) {
  char classe[256] = "";
  GetClassNameA(fenetre, classe, static_cast<int>(sizeof classe));
  return classe;
}

struct recherche {
  std::string titre;
  HWND trouvee = nullptr;
  std::vector<std::string> autres;  // titles of the other "mprepIcon" windows
};

BOOL CALLBACK examiner(HWND fenetre, LPARAM parametre) {
  auto* r = reinterpret_cast<recherche*>(parametre);
  if (classe_de(fenetre) != "mprepIcon") return TRUE;
  std::string titre = titre_de(fenetre);
  if (titre == r->titre) {
    r->trouvee = fenetre;
    return FALSE;
  }
  r->autres.push_back(titre);
  return TRUE;
}

// The top-level window of class "mprepIcon" titled `titre`, waiting at most
// `delai_ms` for it; other windows of that class are listed in `autres`.
HWND chercher_fenetre(const std::string& titre, DWORD delai_ms, std::vector<std::string>& autres) {
  DWORD debut = GetTickCount();
  for (;;) {
    recherche r{titre, nullptr, {}};
    EnumWindows(examiner, reinterpret_cast<LPARAM>(&r));
    autres = r.autres;
    if (r.trouvee != nullptr || GetTickCount() - debut >= delai_ms) return r.trouvee;
    Sleep(50);
  }
}

bool reste_iconique(HWND fenetre, DWORD delai_ms) {
  DWORD debut = GetTickCount();
  while (GetTickCount() - debut < delai_ms) {
    if (!IsIconic(fenetre)) return false;
    Sleep(20);
  }
  return IsIconic(fenetre) != 0;
}

int verifier_fenetre_du_lien(const std::string& nom_lien) {
  const std::string titre = "acquisition(" + nom_lien + ")";
  std::vector<std::string> autres;
  HWND fenetre = chercher_fenetre(titre, 20000, autres);
  std::string vues;
  for (const std::string& t : autres) vues += " \"" + t + "\"";
  verifier(fenetre != nullptr, "a window of class \"mprepIcon\" titled \"%s\"%s%s", titre.c_str(),
           vues.empty() ? "" : "; other windows of that class:", vues.c_str());
  if (fenetre == nullptr) return echecs;

  verifier(IsIconic(fenetre) != 0, "the window is minimised");
  LONG style = GetWindowLongA(fenetre, GWL_STYLE);
  verifier((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW,
           "its style holds WS_OVERLAPPEDWINDOW (0x%08lx)", static_cast<unsigned long>(style));

  DWORD processus_id = 0;
  GetWindowThreadProcessId(fenetre, &processus_id);
  HANDLE processus =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processus_id);
  verifier(processus != nullptr, "the driver's process %lu can be followed",
           static_cast<unsigned long>(processus_id));

  // The driver answers sent messages from its yield function while it waits
  // for a packet, so a bounded send gets its answer.
  DWORD_PTR reponse = 1;
  LRESULT envoye =
      SendMessageTimeoutA(fenetre, WM_QUERYOPEN, 0, 0, SMTO_ABORTIFHUNG, 5000, &reponse);
  verifier(envoye != 0, "WM_QUERYOPEN is answered while the driver waits for a packet");
  verifier(envoye != 0 && reponse == 0, "WM_QUERYOPEN is answered 0 (restoring refused), got %lu",
           static_cast<unsigned long>(reponse));

  // What a click on the taskbar or "Restore" in the system menu does.
  PostMessageA(fenetre, WM_SYSCOMMAND, SC_RESTORE, 0);
  verifier(reste_iconique(fenetre, 500), "SC_RESTORE leaves the window minimised");
  ShowWindowAsync(fenetre, SW_RESTORE);
  verifier(reste_iconique(fenetre, 500), "ShowWindow(SW_RESTORE) leaves the window minimised");
  verifier(titre_de(fenetre) == titre, "the title stays \"%s\"", titre.c_str());

  // Closing the icon window ends the answer loop: link closed, status 0.
  verifier(PostMessageA(fenetre, WM_CLOSE, 0, 0) != 0, "WM_CLOSE posted to the window");
  if (processus != nullptr) {
    DWORD attente = WaitForSingleObject(processus, 20000);
    verifier(attente == WAIT_OBJECT_0, "the driver ends after WM_CLOSE");
    DWORD statut = 259;
    if (attente == WAIT_OBJECT_0) GetExitCodeProcess(processus, &statut);
    verifier(attente == WAIT_OBJECT_0 && statut == 0, "its exit status is 0 (got %lu)",
             static_cast<unsigned long>(statut));
    CloseHandle(processus);
  }
  verifier(IsWindow(fenetre) == 0, "the window is gone");
  return echecs;
}

int verifier_sans_fenetre(const std::string& programme) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    verifier(false, "Winsock starts");
    return echecs;
  }
  SOCKET ecoute = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = 0;
  int taille = static_cast<int>(sizeof adresse);
  bool pret = ecoute != INVALID_SOCKET &&
              bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), taille) == 0 &&
              listen(ecoute, 1) == 0 &&
              getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0;
  verifier(pret, "a port to listen on");
  if (!pret) return echecs;
  unsigned port = ntohs(adresse.sin_port);

  std::string ligne = "\"" + programme + "\" -linkmode connect -linkname " + std::to_string(port) +
                      "@127.0.0.1 -linkprotocol TCPIP";
  std::vector<char> commande(ligne.begin(), ligne.end());
  commande.push_back('\0');
  STARTUPINFOA demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESHOWWINDOW;
  demarrage.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  BOOL lance = CreateProcessA(nullptr, commande.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &demarrage, &info);
  verifier(lance != 0, "%s starts with the show command 0", programme.c_str());
  if (!lance) return echecs;
  CloseHandle(info.hThread);

  finit_avec_1(info.hProcess, "it ends by itself");

  fd_set lecture;
  FD_ZERO(&lecture);
  FD_SET(ecoute, &lecture);
  timeval zero{0, 0};
  verifier(select(0, &lecture, nullptr, nullptr, &zero) == 0, "it never reached the link's port");
  closesocket(ecoute);
  WSACleanup();
  return echecs;
}

// The text of a message box: its static control's.
BOOL CALLBACK texte_statique(HWND enfant, LPARAM parametre) {
  char classe[32] = "", texte[512] = "";
  GetClassNameA(enfant, classe, sizeof classe);
  if (std::strcmp(classe, "Static") == 0 && GetWindowTextA(enfant, texte, sizeof texte) > 0) {
    *reinterpret_cast<std::string*>(parametre) = texte;
    return FALSE;
  }
  return TRUE;
}

int verifier_alerte(const std::string& programme, const std::string& arguments) {
  std::string ligne = "\"" + programme + "\" " + arguments;
  std::vector<char> commande(ligne.begin(), ligne.end());
  commande.push_back('\0');
  // No standard handles, as a program started from the desktop has none.
  STARTUPINFOA demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESTDHANDLES;
  demarrage.hStdInput = demarrage.hStdOutput = demarrage.hStdError = nullptr;
  PROCESS_INFORMATION info{};
  BOOL lance = CreateProcessA(nullptr, commande.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                              nullptr, nullptr, &demarrage, &info);
  verifier(lance != 0, "%s starts with '%s'", programme.c_str(), arguments.c_str());
  if (!lance) return echecs;
  CloseHandle(info.hThread);

  // The dialog class of message boxes, titled with the program's name.
  HWND boite = nullptr;
  for (int i = 0; i < 200 && boite == nullptr; ++i) {
    boite = FindWindowA("#32770", "acquisition");
    if (boite == nullptr && WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  verifier(boite != nullptr, "a message box titled \"acquisition\" shows the alert");
  if (boite != nullptr) {
    DWORD proprietaire = 0;
    GetWindowThreadProcessId(boite, &proprietaire);
    verifier(proprietaire == info.dwProcessId, "the box is the program's");
    std::string texte;
    EnumChildWindows(boite, texte_statique, reinterpret_cast<LPARAM>(&texte));
    verifier(texte.rfind("Erreur", 0) == 0, "its text is the link's error: \"%s\"", texte.c_str());
    DWORD avant = WaitForSingleObject(info.hProcess, 300);
    verifier(avant == WAIT_TIMEOUT, "the program waits for the box to be answered");
    PostMessageA(boite, WM_COMMAND, IDOK, 0);
  }
  finit_avec_1(info.hProcess, "it ends once the box is answered");
  return echecs;
}

}  // namespace

int fermer_fenetre_du_lien(const std::string& nom_lien, DWORD attente_ms, DWORD borne_ms) {
  const std::string titre = "acquisition(" + nom_lien + ")";
  std::vector<std::string> autres;
  HWND fenetre = chercher_fenetre(titre, 20000, autres);
  verifier(fenetre != nullptr, "a window titled \"%s\"", titre.c_str());
  if (fenetre == nullptr) return echecs;
  DWORD processus_id = 0;
  GetWindowThreadProcessId(fenetre, &processus_id);
  HANDLE processus = OpenProcess(SYNCHRONIZE, FALSE, processus_id);
  verifier(processus != nullptr, "the driver's process %lu can be followed",
           static_cast<unsigned long>(processus_id));
  if (processus == nullptr) return echecs;
  Sleep(attente_ms);
  DWORD_PTR reponse = 1;
  const DWORD avant = GetTickCount();
  const LRESULT envoye =
      SendMessageTimeoutA(fenetre, WM_QUERYOPEN, 0, 0, SMTO_ABORTIFHUNG, 1000, &reponse);
  verifier(envoye != 0 && reponse == 0, "%lu ms into the call the window answers (in %lu ms)",
           static_cast<unsigned long>(attente_ms),
           static_cast<unsigned long>(GetTickCount() - avant));
  const DWORD fermeture = GetTickCount();
  verifier(PostMessageA(fenetre, WM_CLOSE, 0, 0) != 0, "WM_CLOSE posted to the window");
  const DWORD attendu = WaitForSingleObject(processus, borne_ms);
  verifier(attendu == WAIT_OBJECT_0, "the driver is gone %lu ms after WM_CLOSE (bound %lu ms)",
           static_cast<unsigned long>(GetTickCount() - fermeture),
           static_cast<unsigned long>(borne_ms));
  CloseHandle(processus);
  return echecs;
}

int lancer_dans_tache(const char* ligne) {
  HANDLE tache = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
  limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!tache ||
      !SetInformationJobObject(tache, JobObjectExtendedLimitInformation, &limites, sizeof limites)) {
    std::fprintf(stderr, "ECHEC: no job (error %lu)\n", GetLastError());
    return 2;
  }
  std::string commande = ligne;
  STARTUPINFOA demarrage{};
  demarrage.cb = sizeof demarrage;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commande.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &demarrage, &info)) {
    std::fprintf(stderr, "ECHEC: %s does not start (error %lu)\n", ligne, GetLastError());
    return 2;
  }
  if (!AssignProcessToJobObject(tache, info.hProcess)) {
    std::fprintf(stderr, "ECHEC: %s not put in the job (error %lu)\n", ligne, GetLastError());
    TerminateProcess(info.hProcess, 2);
    return 2;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  DWORD statut = 2;
  if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(info.hProcess, &statut);
  CloseHandle(info.hProcess);
  CloseHandle(tache);
  return static_cast<int>(statut);
}

BOOL WINAPI garder_ctrl_c(DWORD) { return TRUE; }

// The rows of the console window `ecran`, in UTF-8, trailing blanks cut,
// and the number of ESC cells among them.
std::vector<std::string> lignes_de(HANDLE ecran, int* echappements) {
  std::vector<std::string> lignes;
  *echappements = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(ecran, &info)) return lignes;
  std::wstring rangee(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD lus = 0;
    if (!ReadConsoleOutputCharacterW(ecran, rangee.data(), static_cast<DWORD>(rangee.size()),
                                     COORD{0, y}, &lus))
      break;
    std::wstring l = rangee.substr(0, lus);
    for (wchar_t c : l) *echappements += c == 0x1b;
    l.erase(l.find_last_not_of(L' ') + 1);
    char utf8[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, l.data(), static_cast<int>(l.size()), utf8,
                                sizeof utf8, nullptr, nullptr);
    lignes.emplace_back(utf8, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  return lignes;
}

// A line typed at the window: its characters, then Enter.
void taper(HANDLE entree, const std::string& ligne) {
  wchar_t large[1024];
  int n = MultiByteToWideChar(CP_UTF8, 0, ligne.data(), static_cast<int>(ligne.size()), large, 1023);
  if (n < 0) n = 0;
  large[n++] = L'\r';
  std::vector<INPUT_RECORD> touches;
  for (int i = 0; i < n; ++i)
    for (BOOL bas : {TRUE, FALSE}) {
      INPUT_RECORD t{};
      t.EventType = KEY_EVENT;
      t.Event.KeyEvent.bKeyDown = bas;
      t.Event.KeyEvent.wRepeatCount = 1;
      t.Event.KeyEvent.wVirtualKeyCode = large[i] == L'\r' ? VK_RETURN : 0;
      t.Event.KeyEvent.uChar.UnicodeChar = large[i];
      touches.push_back(t);
    }
  DWORD ecrits = 0;
  WriteConsoleInputW(entree, touches.data(), static_cast<DWORD>(touches.size()), &ecrits);
}

int fenetre_console(const char* rapport, const std::string& saisie, const char* ctrl_c,
                    const char* ligne) {
  SetConsoleCtrlHandler(garder_ctrl_c, TRUE);
  HANDLE erreurs = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE clavier = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(erreurs, &mode) || !SetConsoleOutputCP(850)) {
    std::fprintf(stderr, "ECHEC: not run in a console window\n");
    return 2;
  }
  SetConsoleMode(erreurs, mode & ~static_cast<DWORD>(0x0004));
  const UINT avant = GetConsoleOutputCP();

  std::vector<DWORD> instants;
  for (const char* p = ctrl_c; *p && *p != '-';) {
    char* fin = nullptr;
    instants.push_back(static_cast<DWORD>(std::strtoul(p, &fin, 10)));
    p = *fin == ',' ? fin + 1 : fin + std::strlen(fin);
  }
  SECURITY_ATTRIBUTES heritable{sizeof heritable, nullptr, TRUE};
  HANDLE entree = clavier;
  std::vector<std::string> a_taper;
  if (saisie.rfind("clavier:", 0) == 0) {
    if (std::FILE* f = std::fopen(saisie.c_str() + 8, "rb")) {
      char l[1024];
      while (std::fgets(l, sizeof l, f)) {
        std::string t = l;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        a_taper.push_back(t);
      }
      std::fclose(f);
    }
  } else if (saisie != "-") {
    entree = CreateFileA(saisie.c_str(), GENERIC_READ, FILE_SHARE_READ, &heritable, OPEN_EXISTING,
                         0, nullptr);
    if (entree == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "ECHEC: %s cannot be read\n", saisie.c_str());
      return 2;
    }
  }
  for (const std::string& t : a_taper) taper(clavier, t);

  std::string commande = ligne;
  STARTUPINFOA demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESTDHANDLES;
  demarrage.hStdInput = entree;
  demarrage.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  demarrage.hStdError = erreurs;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commande.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &demarrage, &info)) {
    std::fprintf(stderr, "ECHEC: %s does not start (error %lu)\n", ligne, GetLastError());
    return 2;
  }
  CloseHandle(info.hThread);

  bool utf8_vue = false;
  DWORD utf8_depuis = 0;
  std::size_t envoyes = 0;
  // The window's code page as each Ctrl-C goes: a program that carries on
  // after one must still be writing to a window in UTF-8.
  std::string pages_aux_ctrl_c;
  int echappements_max = 0;
  std::vector<std::string> vues;
  const DWORD debut = GetTickCount();
  DWORD dernier_regard = 0;
  bool fini = false;
  while (!fini) {
    fini = WaitForSingleObject(info.hProcess, 10) == WAIT_OBJECT_0;
    const DWORD t = GetTickCount();
    if (!utf8_vue && GetConsoleOutputCP() == CP_UTF8) {
      utf8_vue = true;
      utf8_depuis = t;
    }
    if (utf8_vue && envoyes < instants.size() && t - utf8_depuis >= instants[envoyes]) {
      pages_aux_ctrl_c += (envoyes ? "," : "") + std::to_string(GetConsoleOutputCP());
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      ++envoyes;
    }
    if (t - dernier_regard >= 50 || fini) {
      dernier_regard = t;
      int n = 0;
      for (std::string& l : lignes_de(erreurs, &n))
        if (!l.empty() && vues.size() < 5000 &&
            std::find(vues.begin(), vues.end(), l) == vues.end())
          vues.push_back(std::move(l));
      echappements_max = std::max(echappements_max, n);
    }
    if (!fini && t - debut > 90000) {
      TerminateProcess(info.hProcess, 99);
      std::fprintf(stderr, "ECHEC: %s still runs after 90 s: killed\n", ligne);
    }
  }
  DWORD statut = 259;
  GetExitCodeProcess(info.hProcess, &statut);
  CloseHandle(info.hProcess);
  DWORD mode_apres = 0;
  GetConsoleMode(erreurs, &mode_apres);
  int n = 0;
  const std::vector<std::string> ecran = lignes_de(erreurs, &n);

  std::FILE* r = std::fopen(rapport, "wb");
  if (!r) return 2;
  std::fprintf(r, "statut %lu\npage_avant %u\npage_utf8_vue %d\npage_apres %u\n",
               static_cast<unsigned long>(statut), avant, utf8_vue ? 1 : 0, GetConsoleOutputCP());
  std::fprintf(r, "mode_vt_apres %d\nechappements_max %d\npages_aux_ctrl_c %s\n",
               (mode_apres & 0x0004) ? 1 : 0, echappements_max,
               pages_aux_ctrl_c.empty() ? "-" : pages_aux_ctrl_c.c_str());
  for (const std::string& l : vues) std::fprintf(r, "vu %s\n", l.c_str());
  for (const std::string& l : ecran)
    if (!l.empty()) std::fprintf(r, "ecran %s\n", l.c_str());
  std::fclose(r);
  return 0;
}

int temoin_fenetre() {
  HANDLE erreurs = GetStdHandle(STD_ERROR_HANDLE);
  DWORD n = 0;
  DWORD mode = 0;
  WriteConsoleW(erreurs, L"\x1b[K", 3, &n, nullptr);
  Sleep(300);
  return GetConsoleMode(erreurs, &mode) && SetConsoleMode(erreurs, mode | 0x0004) &&
                 SetConsoleOutputCP(437)
             ? 0
             : 1;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "temoin_fenetre") == 0) return temoin_fenetre();
  if (argc == 6 && std::strcmp(argv[1], "fenetre_console") == 0)
    return fenetre_console(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 3 && std::strcmp(argv[1], "tache") == 0) return lancer_dans_tache(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "fermer") == 0) {
    return fermer_fenetre_du_lien(argv[2], static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                                  static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
  }
  if (argc == 3 && std::strcmp(argv[1], "fenetre") == 0) return verifier_fenetre_du_lien(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "sans_fenetre") == 0) return verifier_sans_fenetre(argv[2]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "alerte") == 0)
    return verifier_alerte(argv[2], argc == 4 ? argv[3] : "");
  std::fprintf(stderr,
               "usage: verifier_fenetre fenetre NOM_DU_LIEN | sans_fenetre PROGRAMME | alerte "
               "PROGRAMME [ARGUMENTS] | fermer NOM_DU_LIEN ATTENTE_MS BORNE_MS | tache LIGNE | "
               "fenetre_console RAPPORT SAISIE CTRL_C LIGNE | temoin_fenetre\n");
  return 2;
}
