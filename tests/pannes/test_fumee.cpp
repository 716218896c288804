// The fault libraries stand in for the simulated units: without a fault a
// session through them prints what it prints through the units themselves,
// and a fault strikes on the call it names, and only there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dossier_pannes.h"
#include "hote.h"
#include "mathlink.h"
#include "paire.h"
#include "session_console.h"

namespace {

const std::vector<std::string> session_sp5 = {"iCanOuvrir[\"SysamSP5\"]",
                                              "iCanConfigEntrees[{0, 1}, {10., 2.}, {}]",
                                              "iCanConfigEchantillon[10., 20]",
                                              "iCanAcquerir[]",
                                              "CanEntrees[]",
                                              "CanTemps[]",
                                              "iCanFermer[]"};

const std::vector<std::string> session_pci = {"iCanOuvrir[\"SysamPCI\"]",
                                              "iCanConfigEntrees[{0, 1}, {10., 5.}, {}]",
                                              "iCanConfigEchantillon[10., 20]",
                                              "iCanAcquerir[]",
                                              "CanEntrees[]",
                                              "CanTemps[]",
                                              "iCanFermer[]"};

TEST(fumee, sans_panne_les_memes_lignes_que_les_unites_simulees) {
  pannes_essai::dossier d;
  ASSERT_FALSE(d.chemin().empty());
  for (const auto* session : {&session_sp5, &session_pci}) {
    auto o = d.options("");
    const auto par_pannes = session_console::executer(*session, o);
    o.pilote.reset();
    const auto directe = session_console::executer(*session, o);
    EXPECT_EQ(par_pannes.statut, 0) << par_pannes.erreurs;
    EXPECT_EQ(par_pannes.lignes, directe.lignes);
    ASSERT_EQ(par_pannes.lignes.size(), session->size());
    EXPECT_EQ(par_pannes.lignes[3], "1");
    EXPECT_EQ(par_pannes.lignes[4].substr(0, 2), "{{");
    EXPECT_EQ(d.relever_temoin(), "");
  }
}

TEST(fumee, la_panne_frappe_l_appel_nomme) {
  pannes_essai::dossier d;
  ASSERT_FALSE(d.chemin().empty());
  auto r = session_console::executer({"iCanOuvrir[\"SysamSP5\"]", "iCanOuvrir[\"SysamSP5\"]"},
                                     d.options("point=Present;appel=1;mode=echec"));
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"\"Erreur : centrale sysamSP5 absente\"", "1"}));
  EXPECT_EQ(d.relever_temoin(), "Present 1 echec\n");

  r = session_console::executer({"iCanOuvrir[\"SysamPCI\"]"},
                                d.options("point=SystemePresent;appel=1;mode=rien"));
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"\"Erreur : carte sysamPCI absente\""}));
  EXPECT_EQ(d.relever_temoin(), "SystemePresent 1 rien\n");
}

TEST(fumee, une_configuration_illisible_ne_joue_aucune_panne) {
  pannes_essai::dossier d;
  ASSERT_FALSE(d.chemin().empty());
  auto r = session_console::executer({"iCanOuvrir[\"SysamSP5\"]"},
                                     d.options("point=Present;appel=0;mode=echec"));
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"1"}));
  EXPECT_NE(r.erreurs.find("PANNES : valeur incorrecte pour la cle 'appel'"), std::string::npos)
      << r.erreurs;
  EXPECT_EQ(d.relever_temoin(), "");
}

}  // namespace

namespace {

TEST(fumee, un_appel_bloque_ne_revient_pas) {
  pannes_essai::dossier d;
  ASSERT_FALSE(d.chemin().empty());
  {
    session_console::session s(d.options("point=AcquerirTable;appel=1;mode=bloque"));
    ASSERT_TRUE(s.demarree());
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(s.demander(session_pci[i]), "1") << i;
    EXPECT_EQ(s.demander("iCanAcquerir[]", 1.0), std::nullopt);
    EXPECT_EQ(d.relever_temoin(), "AcquerirTable 1 bloque\n");
    EXPECT_GT(d.pilote_en_cours(), 0);
  }
  // The session took its console and driver with it.
  EXPECT_TRUE(d.attendre_sans_pilote(5.0));
}

}  // namespace

namespace {

// The parent of a process (its console), from /proc; -1 when it cannot be read.
long parent_de(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return -1;
  const auto fin = ligne.rfind(')');
  if (fin == std::string::npos) return -1;
  std::istringstream reste(ligne.substr(fin + 1));
  char etat = 0;
  long parent = -1;
  reste >> etat >> parent;
  return parent;
}

// A call stuck inside the library leaves nobody to read the link; a host
// killed meanwhile (no signal to the driver, no terminate message) must
// still take the driver with it, through the watchdog's look at the link.
TEST(fumee, un_appel_bloque_ne_survit_pas_a_l_hote_tue) {
  struct cas {
    const char* panne;
    std::vector<std::string> reglages;  // each answered 1, then iCanAcquerir[] sticks
  };
  const cas table[] = {
      {"point=AcquerirTable;appel=1;mode=bloque", {session_pci.begin(), session_pci.begin() + 3}},
      {"point=LireFifo;appel=1;mode=bloque",
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 2.}, {}]",
        "iCanConfigEchantillon[10., 1000]"}}};
  for (const cas& c : table) {
    SCOPED_TRACE(c.panne);
    pannes_essai::dossier d;
    ASSERT_FALSE(d.chemin().empty());
    session_console::session s(d.options(c.panne));
    ASSERT_TRUE(s.demarree());
    for (const auto& ligne : c.reglages) ASSERT_EQ(s.demander(ligne), "1") << ligne;
    EXPECT_EQ(s.demander("iCanAcquerir[]", 0.5), std::nullopt);
    ASSERT_TRUE(d.panne_frappee());
    const long pilote = d.pilote_en_cours();
    ASSERT_GT(pilote, 0);
    const long console = parent_de(pilote);
    ASSERT_GT(console, 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(console), SIGKILL), 0);
    // Before the session's end, which would kill what is left.
    EXPECT_TRUE(d.attendre_sans_pilote(4.0));
  }
}

}  // namespace

namespace {

// A host of our own on the driver, to send what the console cannot while a
// call is unanswered: the terminate message.
struct appel_hote {
  int numero;
  std::function<bool(MLINK)> arguments;  // writes List[...]
};

bool liste_vide(MLINK l) { return MLPutFunction(l, "List", 0) != 0; }

// A call stuck inside the unit's library, the host still there: the link's
// thread reads nothing, so the end asked for by the terminate message (read
// by the watchdog) or by closing the window (SIGTERM on POSIX) must still end
// the driver, with the status of a requested end, within a few seconds.
TEST(fumee, un_appel_bloque_finit_quand_l_hote_demande_la_fin) {
  const int voies[] = {0, 1};
  const double calibres[] = {10., 5.};
  struct cas {
    const char* nom;
    const char* panne;
    const char* unite;
    bool par_message;  // else: the window closed
  };
  const cas table[] = {
      {"AcquerirTable, terminate", "point=AcquerirTable;appel=1;mode=bloque", "SysamPCI", true},
      {"LireFifo, terminate", "point=LireFifo;appel=1;mode=bloque", "SysamSP5", true},
      {"AcquerirTable, window", "point=AcquerirTable;appel=1;mode=bloque", "SysamPCI", false},
      {"LireFifo, window", "point=LireFifo;appel=1;mode=bloque", "SysamSP5", false},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    pannes_essai::dossier d;
    ASSERT_FALSE(d.chemin().empty());
    const auto o = d.options(c.panne);
    for (const auto& variable : o.environnement) {
      const auto egal = variable.find('=');
      setenv(variable.substr(0, egal).c_str(), variable.substr(egal + 1).c_str(), 1);
    }
    MLENV env = MLInitialize(nullptr);
    int e = 0;
    MLINK l = hote::ecouter(env, &e);
    ASSERT_NE(l, nullptr);
    const long pilote = hote::lancer({d.pilote()}, hote::port(l));
    ASSERT_GT(pilote, 0);
    // Every wait of this side is bounded: a driver that stops answering
    // fails the test instead of hanging it.
    essai::borner(30);
    MLSetYieldFunction(l, essai::attente_bornee);
    ASSERT_TRUE(MLConnect(l));
    ASSERT_TRUE(hote::passer_installation(l));
    const std::string unite = c.unite;
    const appel_hote reglages[] = {
        {0, [&](MLINK k) { return MLPutFunction(k, "List", 1) && MLPutString(k, unite.c_str()); }},
        {2,
         [&](MLINK k) {
           return MLPutFunction(k, "List", 3) && MLPutIntegerList(k, voies, 2) &&
                  MLPutRealList(k, calibres, 2) && MLPutIntegerList(k, voies, 0);
         }},
        {4,
         [](MLINK k) {
           return MLPutFunction(k, "List", 2) && MLPutReal(k, 10.) && MLPutInteger(k, 1000);
         }},
    };
    for (const auto& a : reglages) {
      ASSERT_TRUE(hote::appeler(l, a.numero, a.arguments)) << a.numero;
      ASSERT_TRUE(hote::repond_un(l)) << a.numero;
    }
    ASSERT_TRUE(hote::appeler(l, 5, liste_vide));
    for (int i = 0; i < 100 && !d.panne_frappee(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(d.panne_frappee());
    // Long enough for the watchdog to count the call as stuck.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    if (c.par_message) {
      ASSERT_TRUE(MLPutMessage(l, MLTerminateMessage));
    } else {
      hote::fermer_fenetre(pilote);
    }
    const int statut = hote::attendre(pilote, 6.0);
    if (statut < 0) hote::tuer(pilote);
    EXPECT_EQ(statut, 0);
    MLClose(l);
    MLDeinitialize(env);
  }
  unsetenv("PANNES");
}

}  // namespace
