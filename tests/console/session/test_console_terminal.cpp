// The console at a terminal (a pseudo-terminal here), in front of the real
// driver: what only happens for a person: Ctrl-C during a call, the second
// one ending the driver, SIGQUIT, the elapsed time of a long call, Suivre's
// progress bar and shortened replies. Whatever ends the console, no driver
// is left behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "session_console.h"

namespace {

using session_console::processus_marques;
using session_console::vivant;

using horloge = std::chrono::steady_clock;

bool disparait(pid_t pid, double delai_s) {
  const auto limite = horloge::now() + std::chrono::duration<double>(delai_s);
  while (vivant(pid) && horloge::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !vivant(pid);
}

// The console on a pseudo-terminal: standard input, output and error all
// the terminal, as for a person. Every wait is bounded.
class terminal {
 public:
  explicit terminal(const std::string& simulation) {
    marque_ = "ESSAI_TERMINAL=" + std::to_string(getpid()) + "_" + std::to_string(++compteur_);
    const std::string console = session_console::dossier_bin() + "/console";
    winsize taille{};
    taille.ws_row = 40;
    taille.ws_col = 200;
    processus_ = forkpty(&maitre_, nullptr, nullptr, &taille);
    if (processus_ == 0) {
      setenv("SP5_SIMULATION", simulation.c_str(), 1);
      putenv(const_cast<char*>(marque_.c_str()));
      // No history file of the person running the tests.
      setenv("HOME", "/nonexistent", 1);
      setenv("TERM", "dumb", 1);
      for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
      execl(console.c_str(), console.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (maitre_ >= 0) fcntl(maitre_, F_SETFL, fcntl(maitre_, F_GETFL) | O_NONBLOCK);
  }
  ~terminal() {
    if (processus_ > 0 && statut_ == -2) {
      kill(processus_, SIGKILL);
      for (pid_t p : processus_marques(marque_, "/acquisition")) kill(p, SIGKILL);
      waitpid(processus_, nullptr, 0);
    }
    if (maitre_ >= 0) close(maitre_);
  }
  bool demarre() const { return processus_ > 0 && maitre_ >= 0; }
  const std::string& marque() const { return marque_; }

  void taper(const std::string& texte) {
    size_t fait = 0;
    const auto limite = horloge::now() + std::chrono::seconds(10);
    while (fait < texte.size() && horloge::now() < limite) {
      ssize_t n = write(maitre_, texte.data() + fait, texte.size() - fait);
      if (n > 0)
        fait += static_cast<size_t>(n);
      else
        lire(0.01);
    }
  }
  // Types a line and waits for `attendu` in what the terminal shows after it.
  bool ligne(const std::string& texte, const std::string& attendu, double delai_s = 20) {
    size_t depuis = sortie_.size();
    taper(texte + "\r");
    return attendre(attendu, delai_s, depuis);
  }
  bool attendre(const std::string& texte, double delai_s = 20, size_t depuis = 0) {
    const auto limite = horloge::now() + std::chrono::duration<double>(delai_s);
    for (;;) {
      if (sortie_.find(texte, depuis) != std::string::npos) return true;
      if (horloge::now() >= limite || !lire(0.05))
        return sortie_.find(texte, depuis) != std::string::npos;
    }
  }
  // The console's exit status (128 + N for a signal), -1 past the delay.
  int fin(double delai_s = 20) {
    const auto limite = horloge::now() + std::chrono::duration<double>(delai_s);
    while (statut_ == -2 && horloge::now() < limite) {
      lire(0.05);
      int brut = 0;
      if (waitpid(processus_, &brut, WNOHANG) == processus_)
        statut_ = WIFEXITED(brut) ? WEXITSTATUS(brut) : 128 + WTERMSIG(brut);
    }
    // What it wrote last may still wait in the terminal.
    const auto reste = horloge::now() + std::chrono::seconds(1);
    for (size_t avant = 0; avant != sortie_.size() && horloge::now() < reste;) {
      avant = sortie_.size();
      if (!lire(0.1)) break;
    }
    return statut_ == -2 ? -1 : statut_;
  }
  const std::string& sortie() const { return sortie_; }
  size_t position() const { return sortie_.size(); }

 private:
  // False once the terminal is closed.
  bool lire(double delai_s) {
    pollfd p{maitre_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(delai_s * 1000)) <= 0) return true;
    char morceau[4096];
    ssize_t n = read(maitre_, morceau, sizeof morceau);
    if (n > 0) {
      sortie_.append(morceau, static_cast<size_t>(n));
      return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }

  static inline int compteur_ = 0;
  std::string marque_;
  pid_t processus_ = -1;
  int maitre_ = -1;
  int statut_ = -2;
  std::string sortie_;
};

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver is watched by its program name; under another pilote (Wine)
    // the process to watch is not the driver itself.
    if (const char* p = std::getenv("ACQUISITION_PILOTE"); p && *p) GTEST_SKIP() << "pilote " << p;
  }
};

// An acquisition whose trigger never comes (a constant input never crosses
// the threshold), started and left waiting.
const char* const sans_fin = "rythme=reel;e0=constante(1)";
void lancer_attente(terminal& t) {
  for (const char* l :
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
        "iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[10., 1000]"})
    ASSERT_TRUE(t.ligne(l, "1\r\nIn[")) << l << "\n" << t.sortie();
  t.taper("iCanAcquerir[]\r");
}

// Channel 0 on 10 V, no trigger, sampled as `echantillon` asks; then `puis`.
void configurer(terminal& t, const char* echantillon, const char* puis) {
  for (const char* l : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", echantillon, puis})
    ASSERT_TRUE(t.ligne(l, "1\r\nIn[")) << l << "\n" << t.sortie();
}

TEST_F(Terminal, DeuxCtrlCArretentLePilote) {
  terminal t(sans_fin);
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.attendre("In[1]:= ")) << t.sortie();
  // Before the first prompt: how to get help and how to leave.
  EXPECT_NE(t.sortie().find("console: ? liste les fonctions, ?nom donne l'aide de l'une d'elles ; "
                            "pour quitter la console : Ctrl-D (ou Uninstall[])\r\nIn[1]:= "),
            std::string::npos)
      << t.sortie();
  lancer_attente(t);
  // The call says how long it has been waiting.
  ASSERT_TRUE(t.attendre("iCanAcquerir[] : ")) << t.sortie();
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  size_t avant = t.position();
  t.taper("\x03");
  ASSERT_TRUE(t.attendre(
      "Ctrl-C : iCanAcquerir[] en cours ; un second Ctrl-C dans les 3 s arrete le pilote", 10,
      avant))
      << t.sortie();
  EXPECT_TRUE(vivant(pilotes[0])) << "one Ctrl-C does not end the driver";
  avant = t.position();
  t.taper("\x03");
  // The console outlives its driver: it says what happened and how to go on.
  ASSERT_TRUE(t.attendre("In[6]:= ", 20, avant)) << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
  EXPECT_NE(t.sortie().find("second Ctrl-C : arret du pilote"), std::string::npos) << t.sortie();
  EXPECT_NE(t.sortie().find("le pilote a ete arrete par Ctrl-C", avant), std::string::npos)
      << t.sortie();
  EXPECT_NE(t.sortie().find("le votre ; le pilote est arrete ; Install[] le relance", avant),
            std::string::npos)
      << t.sortie();
  // The waiting call's reply names what to do: the user's Ctrl-C, Install[].
  EXPECT_NE(t.sortie().find("par vous (un second Ctrl-C dans la console)", avant),
            std::string::npos)
      << t.sortie();
  EXPECT_TRUE(t.ligne(
      "iCanOuvrir[\"SysamSP5\"]",
      "iCanOuvrir[\"SysamSP5\"] n'est pas envoye : le pilote est arrete ; Install[] le relance"))
      << t.sortie();
  EXPECT_TRUE(t.attendre("iCanOuvrir[\"SysamSP5\"]\r\nIn[7]:= ")) << t.sortie();
  EXPECT_TRUE(t.ligne("Install[]", "LinkObject[\"")) << t.sortie();
  EXPECT_TRUE(t.ligne("iCanOuvrir[\"SysamSP5\"]", "1\r\nIn[9]:= ")) << t.sortie();
  const auto nouveaux = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(nouveaux.size(), 1u);
  EXPECT_NE(nouveaux[0], pilotes[0]);
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
  EXPECT_TRUE(disparait(nouveaux[0], 5));
}

// At a terminal Uninstall[] leaves the console going: Install[] starts the
// driver again, the kept names stay; while it runs Install[] is refused.
// Read from a pipe, a script ends at the second Ctrl-C, status 130: what
// follows the call that waited is not read.
TEST_F(Terminal, UnScriptFinitAuSecondCtrlC) {
  const std::string marque = "ESSAI_SCRIPT=" + std::to_string(getpid());
  std::thread ctrl_c([&] {
    std::vector<pid_t> c;
    for (int i = 0; i < 200 && (c = processus_marques(marque, "/console")).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.empty()) return;
    // Time for the acquisition to be left waiting.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(c[0], SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(c[0], SIGINT);
  });
  session_console::options o;
  o.environnement = {std::string("SP5_SIMULATION=") + sans_fin, marque};
  o.delai_s = 30;
  const auto r =
      session_console::executer({"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                                 "iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]",
                                 "iCanConfigEchantillon[10., 1000]", "iCanAcquerir[]", "1 + 1"},
                                o);
  ctrl_c.join();
  EXPECT_EQ(r.statut, 130) << r.erreurs;
  EXPECT_EQ(std::count(r.lignes.begin(), r.lignes.end(), "2"), 0) << r.erreurs;
}

TEST_F(Terminal, UninstallPuisInstallGardeLesNoms) {
  terminal t("rythme=immediat");
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.attendre("In[1]:= ")) << t.sortie();
  ASSERT_TRUE(t.ligne("x = 2 + 3", "5\r\nIn[2]:= ")) << t.sortie();
  ASSERT_TRUE(t.ligne("Install[]",
                      "\"Erreur : le pilote est deja installe ; Install[] le relance une fois "
                      "arrete (Uninstall[])\"\r\nIn[3]:= "))
      << t.sortie();
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  size_t avant = t.position();
  ASSERT_TRUE(t.ligne("Uninstall[]", "0\r\n")) << t.sortie();
  ASSERT_TRUE(t.attendre("In[4]:= ", 10, avant)) << t.sortie();
  EXPECT_NE(t.sortie().find("le pilote s'est arrete ; le pilote est arrete ; Install[] le relance",
                            avant),
            std::string::npos)
      << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
  ASSERT_TRUE(t.ligne("Install[]", "LinkObject[\"")) << t.sortie();
  ASSERT_TRUE(t.attendre("\", 1, 1]\r\nIn[5]:= ")) << t.sortie();
  EXPECT_TRUE(t.ligne("x", "5\r\nIn[6]:= ")) << t.sortie();
  EXPECT_TRUE(t.ligne("iCanOuvrir[\"SysamSP5\"]", "1\r\nIn[7]:= ")) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
}

// Ctrl-C ends a Pause as it ends Suivre[]: $Aborted at once, the session
// and the driver go on.
TEST_F(Terminal, CtrlCInterromptPause) {
  terminal t("rythme=immediat");
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.attendre("In[1]:= ")) << t.sortie();
  const auto debut = horloge::now();
  t.taper("Pause[600]\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t avant = t.position();
  t.taper("\x03");
  ASSERT_TRUE(t.attendre("$Aborted\r\nIn[2]:= ", 10, avant)) << t.sortie();
  EXPECT_LT(horloge::now() - debut, std::chrono::seconds(10));
  EXPECT_NE(t.sortie().find("Pause[600] interrompue par Ctrl-C"), std::string::npos) << t.sortie();
  EXPECT_TRUE(t.ligne("iCanOuvrir[\"SysamSP5\"]", "1\r\nIn[3]:= ")) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
}

// The window of the second Ctrl-C, in real time either side of its 3 s: a
// second Ctrl-C 3.4 s after the first is a new first one (the driver goes
// on), a third 2.6 s after that one ends the driver.
TEST_F(Terminal, LeSecondCtrlCCompteDansSesTroisSecondes) {
  terminal t(sans_fin);
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.attendre("In[1]:= ")) << t.sortie();
  lancer_attente(t);
  ASSERT_TRUE(t.attendre("iCanAcquerir[] : ")) << t.sortie();
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  const std::string premier_texte = "Ctrl-C : iCanAcquerir[] en cours ; un second Ctrl-C";
  auto ctrl_c = [&](horloge::time_point quand) {
    std::this_thread::sleep_until(quand);
    const auto envoye = horloge::now();
    t.taper("\x03");
    return envoye;
  };
  size_t avant = t.position();
  const auto premier = ctrl_c(horloge::now());
  ASSERT_TRUE(t.attendre(premier_texte, 10, avant)) << t.sortie();
  avant = t.position();
  const auto deuxieme = ctrl_c(premier + std::chrono::milliseconds(3400));
  ASSERT_TRUE(t.attendre(premier_texte, 10, avant)) << "past the window: a first Ctrl-C again\n"
                                                    << t.sortie();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(vivant(pilotes[0])) << t.sortie();
  EXPECT_EQ(t.sortie().find("second Ctrl-C : arret du pilote"), std::string::npos) << t.sortie();
  avant = t.position();
  const auto troisieme = ctrl_c(deuxieme + std::chrono::milliseconds(2600));
  // The console outlives its driver and says so.
  ASSERT_TRUE(t.attendre("In[6]:= ", 20, avant)) << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
  EXPECT_NE(t.sortie().find("second Ctrl-C : arret du pilote"), std::string::npos) << t.sortie();
  // The intervals were the ones meant, or the test showed nothing.
  EXPECT_LT(deuxieme - premier, std::chrono::milliseconds(3700));
  EXPECT_LT(troisieme - deuxieme, std::chrono::milliseconds(2900));
}

TEST_F(Terminal, UnCtrlCSeulLaisseLAppelFinir) {
  // An acquisition of three seconds in real time.
  terminal t("rythme=reel;e0=constante(1)");
  ASSERT_TRUE(t.demarre());
  for (const char* l :
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[1000., 3000]"})
    ASSERT_TRUE(t.ligne(l, "1\r\nIn[")) << l << "\n" << t.sortie();
  t.taper("iCanAcquerir[]\r");
  ASSERT_TRUE(t.attendre("iCanAcquerir[] : ")) << t.sortie();
  t.taper("\x03");
  ASSERT_TRUE(t.attendre("un second Ctrl-C")) << t.sortie();
  size_t avant = t.position();
  ASSERT_TRUE(t.attendre("1\r\nIn[6]:= ", 10, avant)) << t.sortie();
  // The progress line, rewritten in place up to the reply, is rubbed out
  // before it.
  EXPECT_TRUE(t.attendre(" s\033[K\r\033[K\r1\r\nIn[6]:= ", 1, avant)) << t.sortie();
  // The session goes on as before.
  EXPECT_TRUE(t.ligne("CanPaquet[3001]", "0\r\nIn[7]:= ")) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
}

// The second Ctrl-C counts within one call: a single Ctrl-C in each of two
// calls, well within the window of each other, leaves the driver alone.
TEST_F(Terminal, UnCtrlCDansChacunDeDeuxAppelsLaisseLePilote) {
  // A background acquisition of twenty seconds in real time, followed twice.
  terminal t("rythme=reel;e0=constante(1)");
  ASSERT_TRUE(t.demarre());
  ASSERT_NO_FATAL_FAILURE(configurer(t, "iCanConfigEchantillon[1000., 20000]", "iCanLancer[]"));
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  horloge::time_point premier;
  for (int appel = 0; appel < 2; ++appel) {
    SCOPED_TRACE(appel);
    const size_t avant = t.position();
    ASSERT_TRUE(t.ligne("Suivre[]", "Suivre[] [")) << t.sortie();
    if (appel == 0) premier = horloge::now();
    t.taper("\x03");
    ASSERT_TRUE(t.attendre("Suivre[] interrompu a ", 10, avant)) << t.sortie();
  }
  // Within the window, or the test shows nothing.
  EXPECT_LT(horloge::now() - premier, std::chrono::seconds(3));
  EXPECT_TRUE(vivant(pilotes[0])) << t.sortie();
  EXPECT_EQ(t.sortie().find("second Ctrl-C : arret du pilote"), std::string::npos) << t.sortie();
  // It still answers (at once, the background acquisition running).
  EXPECT_TRUE(t.ligne("iCanAcquerir[]", "1\r\nIn[9]:= ")) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
}

TEST_F(Terminal, SigquitEmporteLePilote) {
  terminal t(sans_fin);
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.attendre("In[1]:= ")) << t.sortie();
  lancer_attente(t);
  ASSERT_TRUE(t.attendre("iCanAcquerir[] : ")) << t.sortie();
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  t.taper("\x1c");  // Ctrl-\ : SIGQUIT to the terminal's foreground, the console alone
  EXPECT_EQ(t.fin(), 128 + SIGQUIT) << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
  EXPECT_NE(t.sortie().find("SIGQUIT : pilote arrete"), std::string::npos) << t.sortie();
}

TEST_F(Terminal, FinDeSaisieSansPiloteDerriere) {
  terminal t("rythme=immediat");
  ASSERT_TRUE(t.demarre());
  ASSERT_TRUE(t.ligne("iCanFermer[]", "In[2]:= ")) << t.sortie();
  // The remedy follows the error it explains.
  const size_t erreur = t.sortie().find("\"Erreur : CAN non ouvert\"\r\n");
  const size_t remede = t.sortie().find("console: que faire : ");
  ASSERT_NE(erreur, std::string::npos) << t.sortie();
  ASSERT_NE(remede, std::string::npos) << t.sortie();
  EXPECT_LT(erreur, remede) << t.sortie();
  EXPECT_LT(remede, t.sortie().find("In[2]:= ")) << t.sortie();
  const auto pilotes = processus_marques(t.marque(), "/acquisition");
  ASSERT_EQ(pilotes.size(), 1u);
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
  EXPECT_TRUE(disparait(pilotes[0], 5));
}

TEST_F(Terminal, SuivreMontreSaProgressionEtLesLonguesReponsesSontAbregees) {
  terminal t("rythme=reel;e0=sinus(30,4)");
  ASSERT_TRUE(t.demarre());
  ASSERT_NO_FATAL_FAILURE(configurer(t, "iCanConfigEchantillon[100., 5000]", "iCanLancer[]"));
  size_t avant = t.position();
  ASSERT_TRUE(t.ligne("Suivre[]", "5000 / 5000 trames")) << t.sortie();
  EXPECT_TRUE(t.attendre("5000\r\nIn[7]:= ", 10, avant)) << t.sortie();
  EXPECT_NE(t.sortie().find("Suivre[] [#", avant), std::string::npos) << t.sortie();
  // 5000 reals: the terminal shows the first and last ones and the count left out.
  avant = t.position();
  ASSERT_TRUE(t.ligne("CanTemps[]", ", <<4994>>, ")) << t.sortie();
  EXPECT_TRUE(t.attendre("\r\n{{0., ", 5, avant)) << t.sortie();
  EXPECT_TRUE(t.attendre("reponse abregee a l'ecran (1 x 5000)", 5, avant)) << t.sortie();
  // Ctrl-D once the prompt is up: typed earlier, the terminal would take it
  // before the line editor does.
  ASSERT_TRUE(t.attendre("In[8]:= ", 5, avant)) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
}

// Suivre[] stopped by Ctrl-C leaves the acquisition running: Exporter and
// Tracer then answer how far it is, never a pair read half-way.
TEST_F(Terminal, ApresCtrlCDansSuivreExporterDitLAvancement) {
  terminal t("rythme=reel;e0=sinus(30,4);e1=carre(20,2)");
  ASSERT_TRUE(t.demarre());
  for (const char* l : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
                        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]",
                        "iCanConfigEchantillon[100., 30000]", "iCanLancer[]"})
    ASSERT_TRUE(t.ligne(l, "1\r\nIn[")) << l << "\n" << t.sortie();
  t.taper("Suivre[]\r");
  ASSERT_TRUE(t.attendre("Suivre[] [#")) << t.sortie();
  size_t avant = t.position();
  t.taper("\x03");
  ASSERT_TRUE(t.attendre("l'acquisition continue en arriere-plan", 10, avant)) << t.sortie();
  ASSERT_TRUE(t.attendre("In[7]:= ", 10, avant)) << t.sortie();
  const std::string csv = "/tmp/console_terminal_" + std::to_string(getpid()) + ".csv";
  const std::string svg = "/tmp/console_terminal_" + std::to_string(getpid()) + ".svg";
  int invite = 8, en_cours = 0;
  for (int i = 0; i < 6; ++i) {
    avant = t.position();
    const std::string l = i % 2 ? "Tracer[\"" + svg + "\"]" : "Exporter[\"" + csv + "\"]";
    ASSERT_TRUE(t.ligne(l, "In[" + std::to_string(invite++) + "]:= ")) << t.sortie();
    const std::string vu = t.sortie().substr(avant);
    EXPECT_EQ(vu.find("meme forme"), std::string::npos) << vu;
    if (vu.find("\"Erreur : acquisition en cours (") != std::string::npos) {
      EXPECT_NE(vu.find(" trames sur 30000) ; Suivre[] attend sa fin\""), std::string::npos) << vu;
      ++en_cours;
    }
  }
  EXPECT_GT(en_cours, 0) << t.sortie();
  avant = t.position();
  ASSERT_TRUE(t.ligne("Suivre[]", "30000\r\nIn[", 30)) << t.sortie();
  EXPECT_TRUE(t.ligne("Exporter[\"" + csv + "\"]", "\"" + csv + "\"\r\nIn[")) << t.sortie();
  t.taper("\x04");
  EXPECT_EQ(t.fin(), 0) << t.sortie();
  std::remove(csv.c_str());
  std::remove(svg.c_str());
}

}  // namespace
