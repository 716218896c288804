// The icon window, the yield function, the message handler, the tables and
// the entry, without a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "faux_coeur.h"
#include "lien.h"

namespace {

// Tests the windowing, termination and start-up code of the program in one process and thread,
// with no link open. Most tests share the globals fenetre_icone and fin_demandee, which the
// Fenetre fixture resets around each of its tests; tests outside it reset what they touch. Window
// tests create the icon, put something in the message queue or call the handler, then run
// fonction_attente by hand, since nothing else pumps messages. The last tests need no window: they
// check the function table and that a composed command line splits back into the same arguments.
std::string titre_de(HWND f) {
  char t[256] = "";
  GetWindowTextA(f, t, sizeof t);
  return t;
}

class Fenetre : public ::testing::Test {
 protected:
  void SetUp() override {
    fin_demandee = 0;
    fenetre_icone = nullptr;
    MSG m;
    // The queue belongs to the thread and outlives a test, so a message left by an earlier one
    // would be dispatched by the next fonction_attente and spoil its result.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  }
  void TearDown() override {
    // A test may have destroyed the window already while the global still holds the old handle,
    // hence IsWindow rather than a null check.
    if (IsWindow(fenetre_icone)) DestroyWindow(fenetre_icone);
    fenetre_icone = nullptr;
    fin_demandee = 0;
  }
};

TEST(Titre, LeNomDuFichierApresSonDernierSeparateurCoupeAvantSonDernierPoint) {
  struct cas {
    const char* chemin;
    const char* titre;
  };
  const cas tous[] = {
      {"C:\\Program Files\\Sysam\\acquisition.exe", "acquisition"},
      {"/usr/local/bin/acquisition", "acquisition"},
      {"acquisition.exe", "acquisition"},
      {"acquisition", "acquisition"},
      {"C:\\a.b\\pilote.v2.exe", "pilote.v2"},
      {"/opt/a.b/pilote", "pilote"},
      {"C:\\mixte/dossier\\nom.exe", "nom"},
      {"dossier\\", ""},
      {".cache", ""},
      {"", ""},
  };
  for (const cas& c : tous) {
    char titre[TAILLE_TITRE];
    // Filling with x makes a missing terminator or an untouched buffer show, above all in the
    // cases that expect an empty title.
    std::memset(titre, 'x', sizeof titre);
    titre_du_programme(c.chemin, titre);
    EXPECT_STREQ(titre, c.titre) << c.chemin;
  }
  std::string long_nom = "C:\\" + std::string(200, 'n') + ".exe";
  char titre[TAILLE_TITRE];
  titre_du_programme(long_nom.c_str(), titre);
  // The cut leaves one byte for the terminator.
  EXPECT_EQ(std::string(titre), std::string(TAILLE_TITRE - 1, 'n'));
}

TEST_F(Fenetre, LeNomDuLienSAjouteEntreParenthesesDansSoixanteTroisCaracteres) {
  ASSERT_NE(creer_fenetre_icone(GetModuleHandleA(nullptr), SW_SHOWDEFAULT), nullptr);
  struct cas {
    std::string titre;
    const char* nom;
    std::string voulu;
  };
  // The limit of 63 counts both parentheses. The title is cut first, to 61, then the link's name
  // gets what is left: after "acquisition" (11) there is room for 50 n, after 60 t for one letter,
  // after 61 t for none.
  const std::string t61(61, 't'), t80(80, 't'), n100(100, 'n');
  const cas tous[] = {
      {"acquisition", "lien", "acquisition(lien)"},
      {"acquisition", "", "acquisition()"},
      {"acquisition", nullptr, "acquisition()"},
      {"", "lien", "(lien)"},
      {"acquisition", n100.c_str(), "acquisition(" + std::string(63 - 13, 'n') + ")"},
      {t61, "lien", t61 + "()"},
      {t80, "lien", t61 + "()"},
      {std::string(60, 't'), "lien", std::string(60, 't') + "(l)"},
  };
  for (const cas& c : tous) {
    SetWindowTextA(fenetre_icone, c.titre.c_str());
    retitrer_fenetre(fenetre_icone, c.nom);
    std::string titre = titre_de(fenetre_icone);
    EXPECT_EQ(titre, c.voulu) << c.titre << " / " << (c.nom ? c.nom : "(null)");
    EXPECT_LE(titre.size(), 63u);
    EXPECT_EQ(titre.back(), ')');
  }
  retitrer_fenetre(nullptr, "lien");  // no window: nothing happens
}

TEST_F(Fenetre, LaFenetreEstUneIconeDeClasseMprepIconTitreeDuNomDuProgramme) {
  HINSTANCE soi = GetModuleHandleA(nullptr);
  HWND f = creer_fenetre_icone(soi, SW_SHOWNORMAL);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fenetre_icone, f);
  EXPECT_EQ(instance_programme, soi);
  EXPECT_TRUE(IsIconic(f));
  EXPECT_TRUE(IsWindowVisible(f));
  std::string programme = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(titre_de(f), programme);

  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "mprepIcon";
  // RegisterClassA returns 0 for a name that is already taken, so failure here is the proof
  // sought.
  EXPECT_EQ(RegisterClassA(&c), 0) << "the class is registered under that name";

  // A second window reuses the class already registered.
  HWND seconde = creer_fenetre_icone(soi, SW_SHOWNORMAL);
  ASSERT_NE(seconde, nullptr);
  EXPECT_NE(seconde, f);
  // TearDown destroys just the window held in fenetre_icone, so the other one has to go here.
  DestroyWindow(f);
}

TEST_F(Fenetre, SansCommandeDAffichageAucuneFenetre) {
  HINSTANCE soi = GetModuleHandleA(nullptr);
  // 0 is SW_HIDE, the one show command that yields no window.
  EXPECT_EQ(creer_fenetre_icone(soi, 0), nullptr);
  EXPECT_EQ(instance_programme, soi) << "the instance is remembered first";
  EXPECT_EQ(fenetre_icone, nullptr);
}

TEST_F(Fenetre, WinMainSansCommandeDAffichageFinitAvecUnSansOuvrirDeLien) {
  char ligne[] = "-linkmode connect -linkname 1@127.0.0.1 -linkprotocol TCPIP";
  // WinMain does not return: it ends the process with the status.
  EXPECT_EXIT(WinMain(GetModuleHandleA(nullptr), nullptr, ligne, 0), ::testing::ExitedWithCode(1),
              "");
  // The death test ran WinMain in a child process, so ligne and the globals are still untouched
  // here; this call checks the same refusal in this process, where they can be inspected.
  EXPECT_EQ(executer_programme(GetModuleHandleA(nullptr), ligne, 0), 1);
  EXPECT_EQ(fenetre_icone, nullptr);
  EXPECT_EQ(environnement_ml, nullptr);
  MSG m;
  // PM_NOREMOVE only looks: a refused start must not leave a quit message behind.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Fenetre, UnLienQuiNePeutSOuvrirDonneUnEtLaFenetreGardeSonTitre) {
  std::string programme = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  std::string enorme;
  // Each turn adds 69 characters and 4 arguments, so the line reaches 6900 characters and 400
  // arguments.
  for (int i = 0; i < 100; ++i)
    enorme += "-linkmode connect -linkname " + std::string(40, 'x') + " ";
  for (const std::string& ligne :
       {std::string(""), std::string("-linkmode nulle"), std::string("-linkmode connect"),
        std::string("\"non ferme"), enorme}) {
    // The function takes a writable line, while the loop's strings are const.
    std::string copie = ligne;
    EXPECT_EQ(executer_programme(GetModuleHandleA(nullptr), copie.data(), SW_SHOWDEFAULT), 1)
        << ligne.substr(0, 40);
    EXPECT_EQ(environnement_ml, nullptr);
    ASSERT_NE(fenetre_icone, nullptr);
    // The window exists before the link is tried, and a failed opening adds no parentheses to its
    // title.
    EXPECT_EQ(titre_de(fenetre_icone), programme);
    DestroyWindow(fenetre_icone);
  }
  EXPECT_EQ(executer_programme(GetModuleHandleA(nullptr), nullptr, SW_SHOWDEFAULT), 1);
}

TEST_F(Fenetre, OuvrirLIconeEstRefuseEtLaFermerDemandeLaFin) {
  HWND f = creer_fenetre_icone(GetModuleHandleA(nullptr), SW_SHOWDEFAULT);
  ASSERT_NE(f, nullptr);
  // Answering 0 to WM_QUERYOPEN forbids restoring the icon, which is why the ShowWindow calls
  // below leave it iconic.
  EXPECT_EQ(SendMessageA(f, WM_QUERYOPEN, 0, 0), 0);
  for (int commande : {SW_RESTORE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED}) {
    ShowWindow(f, commande);
    EXPECT_TRUE(IsIconic(f)) << commande;
  }
  EXPECT_EQ(SendMessageA(f, WM_USER, 1, 2), 0) << "other messages go to the default procedure";
  EXPECT_EQ(fin_demandee.load(), 0);

  EXPECT_EQ(fonction_attente(nullptr, nullptr), 0);
  // Posted, not sent: the close stays in the queue until fonction_attente takes it, so the change
  // from 0 to 1 comes from that call.
  ASSERT_TRUE(PostMessageA(f, WM_CLOSE, 0, 0));
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 1) << "the close was dispatched in the wait";
  EXPECT_EQ(fin_demandee.load(), 1);
  EXPECT_FALSE(IsWindow(f)) << "the default procedure destroyed it";
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 1) << "never cleared";
}

int vus = 0;
LRESULT compter(HWND f, UINT m, WPARAM w, LPARAM l) {
  // Only WM_USER counts, so messages the system sends while creating the window do not disturb the
  // totals.
  if (m == WM_USER) ++vus;
  return DefWindowProcA(f, m, w, l);
}

TEST_F(Fenetre, LAttenteTraiteAuPlusUnMessageAChaqueFois) {
  WNDCLASSA c{};
  c.lpfnWndProc = compter;
  c.lpszClassName = "compteur";
  RegisterClassA(&c);
  HWND f = CreateWindowExA(0, "compteur", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  vus = 0;
  PostMessageA(f, WM_USER, 0, 0);
  PostMessageA(f, WM_USER, 0, 0);
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 0);
  EXPECT_EQ(vus, 1);
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 0);
  EXPECT_EQ(vus, 2);
  // With the queue empty the call returns 0 at once instead of blocking.
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 0);
  EXPECT_EQ(vus, 2);
  DestroyWindow(f);
}

TEST_F(Fenetre, SigtermFermeLaFenetreDansLAttente) {
  HWND f = creer_fenetre_icone(GetModuleHandleA(nullptr), SW_SHOWDEFAULT);
  ASSERT_NE(f, nullptr);
  // raise returns after the handler has run, so the next line sees its full effect. Without a
  // handler SIGTERM would kill the test process.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(fin_demandee.load(), 0) << "nothing happens inside the handler";
  EXPECT_EQ(fonction_attente(nullptr, nullptr), 1);
  EXPECT_FALSE(IsWindow(f));
}

TEST(Messages, SeulLeMessageDeFinDemandeLaFin) {
  struct cas {
    int message;
    int fin;
  };
  for (cas c : {cas{MLInterruptMessage, 0}, cas{MLAbortMessage, 0}, cas{0, 0}, cas{4, 0},
                cas{-1, 0}, cas{MLTerminateMessage, 1}}) {
    // The flag is never cleared by the handler, so each case starts from 0. The terminate case
    // must stay last: the abort sent after the loop relies on the 1 it leaves.
    fin_demandee = 0;
    gestionnaire_messages(nullptr, c.message, 0);
    EXPECT_EQ(fin_demandee.load(), c.fin) << c.message;
  }
  gestionnaire_messages(nullptr, MLAbortMessage, 0);
  EXPECT_EQ(fin_demandee.load(), 1) << "never cleared";
  fin_demandee = 0;
}

// What the table must hold whatever its texts: the exact installation is
// checked against a fixed copy end to end (tests/bout_en_bout).
TEST(Tables, ChaqueLigneEstCoherente) {
  int usages = 0, vides = 0;
  for (int n = 0; n < NB_FONCTIONS; ++n) {
    const fonction_externe& f = table_fonctions[n];
    const std::string motif = f.motif, nom = f.nom;
    // Every argument of a pattern is x_Head: one underscore each.
    EXPECT_EQ(std::count(motif.begin(), motif.end(), '_'), f.nb_arguments) << motif;
    // The pattern's head is the command's name in capitals, i in front but
    // for the three retrieval functions.
    std::string tete = n == 9 || n == 10 || n == 11 ? "" : "i";
    // Drops underscores and capitalises the letter after each: can_paquet gives CanPaquet, with an
    // i in front except at indices 9 to 11.
    for (size_t i = 0; i < nom.size(); ++i)
      if (nom[i] != '_')
        tete += i == 0 || nom[i - 1] == '_'
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(nom[i])))
                    : nom[i];
    EXPECT_EQ(motif.substr(0, motif.find('[')), tete) << n;
    for (int m = 0; m < n; ++m) EXPECT_NE(table_fonctions[m].lecteur, f.lecteur) << m << " " << n;
    // Null and empty differ: null means there is no text to send, empty is a text that is sent.
    if (f.usage == nullptr) {
      EXPECT_TRUE(n == 9 || n == 10) << n << " has no usage text";
      continue;
    }
    const std::string usage = f.usage;
    if (usage.empty()) {
      EXPECT_EQ(n, 11) << "only CanPaquet sends an empty text";
      ++vides;
      continue;
    }
    ++usages;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(usage.rfind(tete + "::usage = \"" + tete + "[", 0), 0u) << usage;
    EXPECT_EQ(usage.back(), '"') << usage;
  }
  // Null texts enter neither total, so adding or removing a function with a usage text means
  // changing this number.
  EXPECT_EQ(usages, 16);
  EXPECT_EQ(vides, 1);
}

TEST(Tables, UnTexteDUsageQuiNExistePasNEstPasEnvoye) {
  // Refused before the link is touched.
  for (int n : {-1, 9, 10, NB_FONCTIONS}) EXPECT_EQ(envoyer_usage(nullptr, n), 0) << n;
}

TEST(LigneDeCommande, LesArgumentsAvecBlancsSontGroupesEtSeRetrouventApresDecoupage) {
  struct cas {
    std::vector<const char*> arguments;
    std::string ligne;
  };
  const cas tous[] = {
      {{}, ""},
      {{"-linkmode", "connect"}, "-linkmode connect"},
      {{"-linkname", "a b", "x"}, "-linkname \"a b\" x"},
      {{"", "t\tu"}, "\"\" \"t\tu\""},
  };
  for (const cas& c : tous) {
    std::string ligne =
        composer_ligne_commande(static_cast<int>(c.arguments.size()), c.arguments.data());
    EXPECT_EQ(ligne, c.ligne);
    char* arguments[MAX_ARGUMENTS];
    char caracteres[TAILLE_ARGUMENTS];
    // fin goes in as the end of the array and comes back as the end of the arguments found, so fin
    // - arguments is their number.
    char** fin = arguments + MAX_ARGUMENTS;
    char* debut = caracteres;
    char* reste = ligne.data();
    MLScanString(arguments, &fin, &reste, &debut, caracteres + TAILLE_ARGUMENTS);
    // Must be an ASSERT: with fewer arguments than expected, the loop below would read pointers
    // that were never set.
    ASSERT_EQ(fin - arguments, static_cast<long>(c.arguments.size())) << c.ligne;
    for (size_t i = 0; i < c.arguments.size(); ++i) EXPECT_STREQ(arguments[i], c.arguments[i]);
  }
}

}  // namespace
