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
// One line per check, "ok: ..." or "ECHEC: ..."; the exit status is the
// number of failed checks (2 for a usage error). Every wait is bounded.
#include <winsock2.h>
#include <windows.h>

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

int main(int argc, char** argv) {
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
               "PROGRAMME [ARGUMENTS] | fermer NOM_DU_LIEN ATTENTE_MS BORNE_MS | tache LIGNE\n");
  return 2;
}
