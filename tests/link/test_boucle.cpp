// The program on a real loopback link: what it installs, how it answers each
// call, and how it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "faux_coeur.h"
#include "hote.h"
#include "lien.h"
#include "programme_essai.h"

namespace {

// A runner started in the background may have SIGHUP or SIGINT ignored, and
// the program keeps an ignored signal ignored; these tests want them heard.
const bool dispositions_ordinaires = [] {
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  return true;
}();

int arite(int n) { return table_fonctions[n].nb_arguments; }

std::string entre_guillemets(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + '"';
}

class Boucle : public ::testing::Test {
 protected:
  void SetUp() override {
    fin_demandee = 0;
    faux_coeur::oublier();
    ASSERT_TRUE(p.demarrer());
    installation = p.lire_installation();
    ASSERT_FALSE(installation.empty());
    ASSERT_EQ(installation.back(), "End");
  }
  bool appeler_simple(int n) { return p.appeler(n, arite(n)); }
  // n's call with arguments of the right kind where the stand-in reads them.
  bool appeler_valide(int n) {
    if (n == 0) return p.appeler(0, 1, [](MLINK l) { return MLPutString(l, "SysamSP5") != 0; });
    if (n == 11) return p.appeler(11, 1, [](MLINK l) { return MLPutInteger(l, 7) != 0; });
    return p.appeler(n, arite(n), [n](MLINK l) {
      for (int i = 0; i < arite(n); ++i)
        if (!MLPutInteger(l, i)) return false;
      return true;
    });
  }
  static std::string reponse_valide(int n) {
    if (n == 0) return "\"lu:SysamSP5\"";
    if (n == 11) return "1007";
    return std::to_string(100 + n);
  }
  essai::programme p;
  std::vector<std::string> installation;
};

// The stream as the table has it, in its order; the exact texts are checked
// against a fixed copy end to end (tests/bout_en_bout).
TEST_F(Boucle, LInstallationDonneLesDixNeufDefinitionsLeursUsagesPuisEnd) {
  std::vector<std::string> voulu;
  for (int n = 0; n < NB_FONCTIONS; ++n) {
    const fonction_externe& f = table_fonctions[n];
    voulu.push_back("DefineExternal[" + entre_guillemets(f.motif) + ", " +
                    entre_guillemets(f.gabarit) + ", " + std::to_string(n) + "]");
    if (f.usage != nullptr) voulu.push_back(entre_guillemets(f.usage));
  }
  voulu.push_back("End");
  ASSERT_EQ(installation.size(), voulu.size());
  for (size_t i = 0; i < voulu.size(); ++i) EXPECT_EQ(installation[i], voulu[i]) << i;

  ASSERT_TRUE(MLPutMessage(p.hote(), MLTerminateMessage));
  MLFlush(p.hote());
  EXPECT_EQ(p.statut(), 0);

  // The window took the link's name, which is the -linkname value.
  char titre[TAILLE_TITRE];
  GetWindowTextA(fenetre_icone, titre, TAILLE_TITRE);
  std::string programme_seul = std::string(titre).substr(0, std::string(titre).find('('));
  EXPECT_EQ(std::string(titre),
            programme_seul + "(" + std::to_string(hote::port(p.hote())) + "@127.0.0.1)");
  EXPECT_FALSE(programme_seul.empty());
}

TEST_F(Boucle, ChaqueAppelValideVaAuLecteurDeSonNumeroAvecLienCourantPose) {
  for (int n = 0; n < 19; ++n) {
    if (n == 5) continue;  // its stand-in waits to be released (see below)
    ASSERT_TRUE(appeler_valide(n)) << n;
    auto [type, reponse] = p.reponse();
    EXPECT_EQ(type, RETURNPKT) << n;
    EXPECT_EQ(reponse, reponse_valide(n)) << n;
  }
  auto appels = faux_coeur::appels();
  ASSERT_EQ(appels.size(), 18u);
  for (size_t i = 0; i < appels.size(); ++i) {
    EXPECT_EQ(appels[i].numero, static_cast<int>(i < 5 ? i : i + 1));
    EXPECT_TRUE(appels[i].lien_courant_pose) << appels[i].numero;
  }
  p.fermer();
  EXPECT_EQ(p.statut(), 1) << "a link that closes without terminate ends with 1";
}

// Every call that cannot be served is answered $Failed, no reader runs,
// and the next call is answered as usual.
TEST_F(Boucle, CeQuiNePeutEtreServiRecoitFailedEtLaBoucleContinue) {
  struct cas {
    const char* quoi;
    std::function<bool(MLINK)> paquet;
  };
  auto appel = [](auto numero, std::function<bool(MLINK)> arguments) {
    return [numero, arguments](MLINK l) {
      return MLPutFunction(l, "CallPacket", 2) && numero(l) && arguments(l);
    };
  };
  auto entier = [](int n) { return [n](MLINK l) { return MLPutInteger(l, n) != 0; }; };
  auto liste = [](int k) {
    return [k](MLINK l) {
      if (!MLPutFunction(l, "List", k)) return false;
      for (int i = 0; i < k; ++i)
        if (!MLPutInteger(l, i)) return false;
      return true;
    };
  };
  const cas tous[] = {
      {"function 19", appel(entier(19), liste(0))},
      {"function -1", appel(entier(-1), liste(0))},
      {"function 3 with six arguments", appel(entier(3), liste(6))},
      {"function 3 with eight arguments", appel(entier(3), liste(8))},
      {"function 0 with {}", appel(entier(0), liste(0))},
      {"function 1 with {0}", appel(entier(1), liste(1))},
      {"function 0 with a non-string", appel(entier(0), liste(1))},
      {"arguments not a List", appel(entier(1), [](MLINK l) { return MLPutString(l, "x") != 0; })},
      {"arguments under another head",
       appel(entier(1), [](MLINK l) { return MLPutFunction(l, "Sequence", 0) != 0; })},
      {"a real as function number",
       appel([](MLINK l) { return MLPutReal(l, 1.0) != 0; }, liste(0))},
      {"a string as function number",
       appel([](MLINK l) { return MLPutString(l, "1") != 0; }, liste(0))},
      {"a function number beyond 32 bits",
       appel([](MLINK l) { return MLPutInteger64(l, (int64_t{1} << 32) + 1) != 0; }, liste(0))},
      {"an empty call packet", [](MLINK l) { return MLPutFunction(l, "CallPacket", 0) != 0; }},
  };
  for (const cas& c : tous) {
    ASSERT_TRUE(p.envoyer(c.paquet)) << c.quoi;
    auto [type, reponse] = p.reponse();
    EXPECT_EQ(type, RETURNPKT) << c.quoi;
    EXPECT_EQ(reponse, "$Failed") << c.quoi;
    ASSERT_TRUE(appeler_valide(1)) << c.quoi;
    EXPECT_EQ(p.reponse().second, "101") << "after " << c.quoi;
  }
  auto appels = faux_coeur::appels();
  EXPECT_EQ(appels.size(), std::size(tous)) << "only the good calls reached a reader";

  faux_coeur::faire_echouer(13);
  ASSERT_TRUE(appeler_valide(13));
  EXPECT_EQ(p.reponse().second, "$Failed") << "a reader that fails gives $Failed";
  ASSERT_TRUE(appeler_valide(14));
  EXPECT_EQ(p.reponse().second, "114");

  ASSERT_TRUE(MLPutMessage(p.hote(), MLTerminateMessage));
  MLFlush(p.hote());
  EXPECT_EQ(p.statut(), 0);
}

TEST_F(Boucle, UnAppelEnCoursSeTermineAvantLaFinDemandee) {
  ASSERT_TRUE(appeler_simple(5));
  ASSERT_TRUE(faux_coeur::attendre_lecteur_5(10));
  ASSERT_TRUE(MLPutMessage(p.hote(), MLTerminateMessage));
  MLFlush(p.hote());
  faux_coeur::liberer_lecteur_5();
  EXPECT_EQ(p.reponse().second, "105");
  EXPECT_EQ(p.statut(), 0);
}

// A command that never returns (as one stuck inside a unit's library) does
// not keep the program alive once its end has been asked for: the watchdog
// ends the process with the status of a requested end. Run in a child
// process, since the end is the whole process's.
TEST_F(Boucle, LaGardeFinitUnProgrammeCoinceApresLaFinDemandee) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (appeler_simple(5) && faux_coeur::attendre_lecteur_5(10)) raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  faux_coeur::liberer_lecteur_5();
}

// Nothing but the watchdog can read the link while a command is stuck inside
// its unit's operation: a terminate message sent then must still end the
// program, with the status of a requested end.
TEST_F(Boucle, LaGardeLitLeMessageDeFinPendantUneOperationCoincee) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (appeler_simple(5) && faux_coeur::attendre_lecteur_5(10)) {
          MLPutMessage(p.hote(), MLTerminateMessage);
          MLFlush(p.hote());
        }
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  faux_coeur::liberer_lecteur_5();
}

// What the watchdog reads while an operation lasts stays for the link's
// thread, in its order: calls sent meanwhile are answered after it, each in
// turn. (The pause lets the watchdog look a few times; under the thread
// sanitizer its reads and the link thread's are checked against each other.)
TEST_F(Boucle, CeQueLaGardeALuPendantUneOperationEstServiEnSuite) {
  ASSERT_TRUE(appeler_simple(5));
  ASSERT_TRUE(faux_coeur::attendre_lecteur_5(10));
  ASSERT_TRUE(appeler_valide(16));
  ASSERT_TRUE(appeler_valide(11));
  ASSERT_TRUE(MLPutMessage(p.hote(), MLInterruptMessage));
  ASSERT_TRUE(appeler_valide(0));
  MLFlush(p.hote());
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  faux_coeur::liberer_lecteur_5();
  EXPECT_EQ(p.reponse().second, "105");
  EXPECT_EQ(p.reponse().second, "116");
  EXPECT_EQ(p.reponse().second, "1007");
  EXPECT_EQ(p.reponse().second, "\"lu:SysamSP5\"");
  EXPECT_EQ(fin_demandee.load(), 0);
  p.fermer();
  EXPECT_EQ(p.statut(), 1);
}

TEST_F(Boucle, InterrompreOuAbandonnerNeFinitRien) {
  ASSERT_TRUE(MLPutMessage(p.hote(), MLInterruptMessage));
  ASSERT_TRUE(MLPutMessage(p.hote(), MLAbortMessage));
  MLFlush(p.hote());
  ASSERT_TRUE(appeler_valide(16));
  EXPECT_EQ(p.reponse().second, "116");
  EXPECT_EQ(fin_demandee.load(), 0);
  p.fermer();
  EXPECT_EQ(p.statut(), 1);
}

// How the program may be ended while it waits for a packet, and its status.
struct fin {
  const char* nom;
  void (*provoquer)(essai::programme&);
  int statut;
};

void PrintTo(const fin& f, std::ostream* os) { *os << f.nom; }

class Fins : public Boucle, public ::testing::WithParamInterface<fin> {};

TEST_P(Fins, LeStatutDitSiLaFinEtaitDemandee) {
  ASSERT_TRUE(appeler_valide(1));
  ASSERT_EQ(p.reponse().second, "101");
  GetParam().provoquer(p);
  EXPECT_EQ(p.statut(), GetParam().statut);
  EXPECT_EQ(environnement_ml, nullptr) << "the environment is released";
}

const fin fins[] = {
    {"terminate",
     [](essai::programme& q) {
       MLPutMessage(q.hote(), MLTerminateMessage);
       MLFlush(q.hote());
     },
     0},
    {"link_closed", [](essai::programme& q) { q.fermer(); }, 1},
    {"evaluate_packet",
     [](essai::programme& q) {
       q.envoyer(
           [](MLINK l) { return MLPutFunction(l, "EvaluatePacket", 1) && MLPutInteger(l, 1); });
     },
     1},
    {"window_closed", [](essai::programme&) { PostMessageA(fenetre_icone, WM_CLOSE, 0, 0); }, 0},
    {"sigterm", [](essai::programme&) { raise(SIGTERM); }, 0},
    {"sighup", [](essai::programme&) { raise(SIGHUP); }, 0},
};

INSTANTIATE_TEST_SUITE_P(Par, Fins, ::testing::ValuesIn(fins),
                         [](const ::testing::TestParamInfo<fin>& i) {
                           return std::string(i.param.nom);
                         });

TEST_F(Boucle, LaFenetreFermeeFinitLaBoucleEtDetruitLaFenetre) {
  HWND f = fenetre_icone;
  PostMessageA(f, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.statut(), 0);
  EXPECT_FALSE(IsWindow(f));
}

// A resume packet: the program declines the front end's part with "notfe",
// skips up to the suspend packet, and answers calls again.
TEST_F(Boucle, UnePaquetDeRepriseEstDeclinePuisLesAppelsReprennent) {
  ASSERT_TRUE(p.envoyer([](MLINK l) {
    return MLPutFunction(l, "ResumePacket", 1) && MLPutFunction(l, "LinkObject", 3) &&
           MLPutString(l, "frontal") && MLPutInteger(l, 4) && MLPutInteger(l, 2);
  }));
  auto [type, refus] = p.reponse();
  EXPECT_EQ(type, EVALUATEPKT);
  EXPECT_EQ(
      refus,
      "Module[List[Set[me, $ParentLink]], CompoundExpression[Set[$ParentLink, "
      "LinkObject[\"frontal\", 4, 2]], Message[MessageName[$ParentLink, \"notfe\"], me], me]]");
  // What the host sends before the suspend packet is skipped, calls included.
  ASSERT_TRUE(p.envoyer(
      [](MLINK l) { return MLPutFunction(l, "ReturnPacket", 1) && MLPutSymbol(l, "Null"); }));
  ASSERT_TRUE(appeler_valide(16));
  ASSERT_TRUE(p.envoyer([](MLINK l) { return MLPutFunction(l, "SuspendPacket", 0) != 0; }));
  ASSERT_TRUE(appeler_valide(17));
  auto [type_apres, reponse] = p.reponse();
  EXPECT_EQ(type_apres, RETURNPKT);
  EXPECT_EQ(reponse, "117");
  auto appels = faux_coeur::appels();
  ASSERT_EQ(appels.size(), 1u);
  EXPECT_EQ(appels[0].numero, 17);

  // And a second one works the same way.
  ASSERT_TRUE(p.envoyer(
      [](MLINK l) { return MLPutFunction(l, "ResumePacket", 1) && MLPutSymbol(l, "autre"); }));
  EXPECT_EQ(p.reponse().first, EVALUATEPKT);
  ASSERT_TRUE(p.envoyer([](MLINK l) { return MLPutFunction(l, "SuspendPacket", 0) != 0; }));
  ASSERT_TRUE(appeler_valide(1));
  EXPECT_EQ(p.reponse().second, "101");
  p.fermer();
  EXPECT_EQ(p.statut(), 1);
}

TEST_F(Boucle, UnLienQuiMeurtPendantLeRefusFinitAvecUn) {
  ASSERT_TRUE(p.envoyer(
      [](MLINK l) { return MLPutFunction(l, "ResumePacket", 1) && MLPutSymbol(l, "autre"); }));
  EXPECT_EQ(p.reponse().first, EVALUATEPKT);
  p.fermer();
  EXPECT_EQ(p.statut(), 1);
}

}  // namespace
