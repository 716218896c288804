// A console ended by a signal while its driver waits without bound (an
// acquisition whose trigger never comes) takes the driver with it, instead
// of leaving it blocked for good with nobody to answer.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hote.h"
#include "mathlink.h"
#include "paire.h"
#include "session_console.h"

namespace {

using session_console::processus_marques;
using session_console::vivant;

// A console waiting in an acquisition whose trigger never fires (a constant
// input never crosses the threshold), in the wall clock's rhythm; the
// console and its driver, found by a mark in their environment.
struct attente_sans_fin {
  explicit attente_sans_fin(const char* nom)
      : marque(std::string(nom) + "=" + std::to_string(getpid())) {
    session_console::options o;
    o.environnement = {"SP5_SIMULATION=rythme=reel;externe=jamais;e0=constante(1)", marque};
    o.delai_s = 60;
    s = std::make_unique<session_console::session>(o);
  }
  // Configured, then iCanAcquerir[] sent and still waiting. `lente`: no
  // trigger but a frame every 5 s, so that the driver sleeps long between
  // frames instead of looking for a trigger every fraction of a millisecond:
  // only the event itself can end that sleep early.
  void lancer(bool externe, bool lente = false) {
    ASSERT_TRUE(s->demarree());
    const char* declencheur = lente     ? "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]"
                              : externe ? "iCanConfigTrigger[1, 0, 0., 1, 0, 0, 0]"
                                        : "iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]";
    const char* echantillonnage =
        lente ? "iCanConfigEchantillon[5000000., 4]" : "iCanConfigEchantillon[10., 1000]";
    for (const char* ligne : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                              declencheur, echantillonnage})
      ASSERT_EQ(s->demander(ligne), "1") << ligne;
    ASSERT_TRUE(s->envoyer("iCanAcquerir[]"));
    ASSERT_FALSE(s->lire_ligne(0.3).has_value()) << "the acquisition should still be waiting";
    consoles = processus_marques(marque, "/console");
    pilotes = processus_marques(marque, "/acquisition");
    ASSERT_EQ(consoles.size(), 1u);
    ASSERT_EQ(pilotes.size(), 1u);
  }
  // Whether the driver is gone within `delai_s` (a hang bound, generous).
  bool pilote_parti(double delai_s) const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(delai_s);
    while (vivant(pilotes[0]) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !vivant(pilotes[0]);
  }
  std::string marque;
  std::unique_ptr<session_console::session> s;
  std::vector<pid_t> consoles, pilotes;
};

bool sous_autre_pilote() {
  // The driver is found by its program name; under another pilote (Wine)
  // the process to watch is not the driver itself. A driver program of
  // another build (the one built for the host's link library), started as
  // it stands, is watched as this one.
  const char* p = std::getenv("ACQUISITION_PILOTE");
  if (p == nullptr || *p == '\0') return false;
  const std::string pilote(p), nom("/acquisition");
  return pilote.find(' ') != std::string::npos || pilote.size() < nom.size() ||
         pilote.compare(pilote.size() - nom.size(), nom.size(), nom) != 0;
}

TEST(FinParSignal, LaConsoleTermineeEmporteSonPilote) {
  if (sous_autre_pilote()) GTEST_SKIP();
  attente_sans_fin a("ESSAI_FIN_PAR_SIGNAL");
  ASSERT_NO_FATAL_FAILURE(a.lancer(false));
  kill(a.consoles[0], SIGTERM);
  EXPECT_TRUE(a.pilote_parti(10));
  const auto r = a.s->terminer();
  EXPECT_EQ(r.statut, 128 + SIGTERM) << r.erreurs;
}

// A host killed outright (no chance to end its driver) leaves a peer gone:
// the driver's wait ends and the driver with it, instead of staying behind
// with the unit's library loaded.
TEST(FinParSignal, UnHoteTueNeLaissePasSonPilote) {
  if (sous_autre_pilote()) GTEST_SKIP();
  attente_sans_fin a("ESSAI_HOTE_TUE");
  ASSERT_NO_FATAL_FAILURE(a.lancer(true));
  kill(a.consoles[0], SIGKILL);
  EXPECT_TRUE(a.pilote_parti(3));
  if (vivant(a.pilotes[0])) kill(a.pilotes[0], SIGKILL);
  a.s->terminer();
}

// SIGTERM to the driver itself during that wait is the end asked for: the
// wait ends, the acquisition replies that it was interrupted, and the driver
// ends with status 0.
TEST(FinParSignal, SigtermAuPiloteQuiAttend) {
  if (sous_autre_pilote()) GTEST_SKIP();
  attente_sans_fin a("ESSAI_SIGTERM_PILOTE");
  ASSERT_NO_FATAL_FAILURE(a.lancer(true));
  kill(a.pilotes[0], SIGTERM);
  EXPECT_TRUE(a.pilote_parti(3));
  const auto reponse = a.s->lire_ligne(5);
  ASSERT_TRUE(reponse.has_value());
  EXPECT_EQ(*reponse, "\"Erreur : acquisition interrompue, fin du programme demandee\"");
  // The console tells the driver's status when asked for more.
  a.s->envoyer("CanPaquet[0]");
  a.s->lire_ligne(2);
  const auto r = a.s->terminer();
  EXPECT_NE(r.erreurs.find("statut 0)"), std::string::npos) << r.erreurs;
}

// The same ends while the driver sleeps between two frames 5 s apart: the
// signal and the host's end wake that sleep (the signal's pipe, the link's
// socket). The bound is below the watchdog's 2 s, so it is the wait that
// ended, not the watchdog that ended the process.
TEST(FinParSignal, SigtermAuPiloteQuiDortEntreDeuxTrames) {
  if (sous_autre_pilote()) GTEST_SKIP();
  attente_sans_fin a("ESSAI_SIGTERM_SOMMEIL");
  ASSERT_NO_FATAL_FAILURE(a.lancer(false, true));
  kill(a.pilotes[0], SIGTERM);
  const auto reponse = a.s->lire_ligne(1.5);
  ASSERT_TRUE(reponse.has_value());
  EXPECT_EQ(*reponse, "\"Erreur : acquisition interrompue, fin du programme demandee\"");
  EXPECT_TRUE(a.pilote_parti(3));
  a.s->terminer();
}

TEST(FinParSignal, UnHoteTuePendantLeSommeilEntreDeuxTrames) {
  if (sous_autre_pilote()) GTEST_SKIP();
  attente_sans_fin a("ESSAI_HOTE_TUE_SOMMEIL");
  ASSERT_NO_FATAL_FAILURE(a.lancer(false, true));
  kill(a.consoles[0], SIGKILL);
  EXPECT_TRUE(a.pilote_parti(1.5));
  if (vivant(a.pilotes[0])) kill(a.pilotes[0], SIGKILL);
  a.s->terminer();
}

}  // namespace

namespace {

// The driver's command line: ACQUISITION_PILOTE's words (the Windows program
// under Wine) or the native driver beside the test.
std::vector<std::string> commande_pilote() {
  const char* p = std::getenv("ACQUISITION_PILOTE");
  if (p == nullptr || *p == '\0') return {session_console::dossier_bin() + "/acquisition"};
  std::vector<std::string> mots;
  std::istringstream flux(p);
  for (std::string mot; flux >> mot;) mots.push_back(mot);
  return mots;
}

// A PCI acquisition whose external trigger never comes waits inside the
// card's library (10 s of the wall clock for the simulated card), where the
// driver's thread reads nothing. A terminate message sent meanwhile is read
// by the driver's watchdog, and the driver ends with status 0 well before the
// library would have given up. The console cannot send it while a call is
// unanswered, so this host is the test's own, through the link library.
TEST(FinParSignal, LeMessageDeFinPendantUneAttenteDeLaBibliotheque) {
  setenv("SYSAMPCI_SIMULATION", "rythme=reel;externe=jamais", 1);
  MLENV env = MLInitialize(nullptr);
  int e = 0;
  MLINK l = hote::ecouter(env, &e);
  ASSERT_NE(l, nullptr);
  const long pilote = hote::lancer(commande_pilote(), hote::port(l));
  ASSERT_GT(pilote, 0);
  // Every wait of this side is bounded.
  essai::borner(60);
  MLSetYieldFunction(l, essai::attente_bornee);
  ASSERT_TRUE(MLConnect(l));
  ASSERT_TRUE(hote::passer_installation(l));
  const int voies[] = {0};
  const double calibres[] = {10.};
  ASSERT_TRUE(hote::appeler(
      l, 0, [](MLINK k) { return MLPutFunction(k, "List", 1) && MLPutString(k, "SysamPCI"); }));
  ASSERT_TRUE(hote::repond_un(l));
  ASSERT_TRUE(hote::appeler(l, 2, [&](MLINK k) {
    return MLPutFunction(k, "List", 3) && MLPutIntegerList(k, voies, 1) &&
           MLPutRealList(k, calibres, 1) && MLPutIntegerList(k, voies, 0);
  }));
  ASSERT_TRUE(hote::repond_un(l));
  // iCanConfigTrigger[1, 0, 0., 1, 0, 0, 0]: the external input.
  ASSERT_TRUE(hote::appeler(l, 3, [](MLINK k) {
    return MLPutFunction(k, "List", 7) && MLPutInteger(k, 1) && MLPutInteger(k, 0) &&
           MLPutReal(k, 0.) && MLPutInteger(k, 1) && MLPutInteger(k, 0) && MLPutInteger(k, 0) &&
           MLPutInteger(k, 0);
  }));
  ASSERT_TRUE(hote::repond_un(l));
  ASSERT_TRUE(hote::appeler(l, 4, [](MLINK k) {
    return MLPutFunction(k, "List", 2) && MLPutReal(k, 10.) && MLPutInteger(k, 1000);
  }));
  ASSERT_TRUE(hote::repond_un(l));
  ASSERT_TRUE(hote::appeler(l, 5, [](MLINK k) { return MLPutFunction(k, "List", 0) != 0; }));
  // Long enough for the watchdog to count the call as lasting.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_TRUE(MLPutMessage(l, MLTerminateMessage));
  const int statut = hote::attendre(pilote, 6.0);
  if (statut < 0) hote::tuer(pilote);
  EXPECT_EQ(statut, 0);
  MLClose(l);
  MLDeinitialize(env);
  unsetenv("SYSAMPCI_SIMULATION");
}

}  // namespace
