// The driver as the host sees it, through the console: the installation
// stream, the replies to calls it cannot read, the replies before any device
// is chosen, the end of a session, and the refusal of the front-end role.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_console.h"

namespace {

using lignes = std::vector<std::string>;

session_console::resultat session(const lignes& entrees) {
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=rythme=immediat", "SYSAMPCI_SIMULATION=rythme=immediat"};
  o.delai_s = 60;
  return session_console::executer(entrees, o);
}

// Runs the lines and expects exactly these replies and a clean end.
void attendre(const lignes& entrees, const lignes& sorties) {
  auto r = session(entrees);
  EXPECT_FALSE(r.delai_depasse);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes, sorties) << r.erreurs;
}

TEST(Installation, DefinitionsExactes) {
  const lignes attendues = {
      R"(DefineExternal["iCanOuvrir[nom_String]", "{ nom}", 0])",
      R"("iCanOuvrir::usage = \"iCanOuvrir['SysamSP5'] ou CanOuvrir['SysamPCI']\"")",
      R"(DefineExternal["iCanFermer[]", "{}", 1])",
      R"("iCanFermer::usage = \"iCanFermer[]\"")",
      R"(DefineExternal["iCanConfigEntrees[a_List,b_List,c_List]", "{a,b,c}", 2])",
      R"("iCanConfigEntrees::usage = \"iCanConfigEntrees[listeVoies,listeMaxTensions,listeVoiesDifferentielles]\"")",
      R"(DefineExternal["iCanConfigTrigger[a_Integer,b_Integer,c_Real,d_Integer,e_Integer,f_Integer,g_Integer]", "{a,b,c,d,e,f,g}", 3])",
      R"("iCanConfigTrigger::usage = \"iCanConfigTrigger[externe,voie,seuil,montant,pretrigger,pretriggerSouple,hysteresis]\"")",
      R"(DefineExternal["iCanConfigEchantillon[a_Real,b_Integer]", "{a,b}", 4])",
      R"("iCanConfigEchantillon::usage = \"iCanConfigEchantillon[temps,nbpoints]\"")",
      R"(DefineExternal["iCanAcquerir[]", "{}", 5])",
      R"("iCanAcquerir::usage = \"iCanAcquerir[]\"")",
      R"(DefineExternal["iCanLancer[]", "{}", 6])",
      R"("iCanLancer::usage = \"iCanLancer[]\"")",
      R"(DefineExternal["iCanAcquerirAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}", 7])",
      R"("iCanAcquerirAvecSorties::usage = \"iCanAcquerirAvecSorties[valeursS1,valeursS2]\"")",
      R"(DefineExternal["iCanLancerAvecSorties[valeurs1_List,valeurs2_List]", "{valeurs1,valeurs2}", 8])",
      R"("iCanLancerAvecSorties::usage = \"iCanLancerAvecSorties[valeursS1,valeursS2]\"")",
      R"(DefineExternal["CanEntrees[]", "{}", 9])",
      R"(DefineExternal["CanTemps[]", "{}", 10])",
      R"(DefineExternal["CanPaquet[p_Integer]", "{p}", 11])",
      R"("")",
      R"(DefineExternal["iCanConfigSortie[a_Integer,b_Real,c_List,d_Integer]", "{a,b,c,d}", 12])",
      R"("iCanConfigSortie::usage = \"iCanConfigSortie[nsortie,te,listeValeurs,repetition]\"")",
      R"(DefineExternal["iCanDeclencherSorties[a_Integer,b_Integer]", "{a,b}", 13])",
      R"("iCanDeclencherSorties::usage = \"iCanDeclencherSorties[s1,s2]\"")",
      R"(DefineExternal["iCanStopperSorties[a_Integer,b_Integer]", "{a,b}", 14])",
      R"("iCanStopperSorties::usage = \"iCanStopperSorties[s1,s2]\"")",
      R"(DefineExternal["iCanActiverLecture[a_List,b_Integer]", "{a,b}", 15])",
      R"("iCanActiverLecture::usage = \"iCanActiverLecture[listeVoies,latch]\"")",
      R"(DefineExternal["iCanLire[]", "{}", 16])",
      R"("iCanLire::usage = \"iCanLire[]\"")",
      R"(DefineExternal["iCanDesactiverLecture[]", "{}", 17])",
      R"("iCanDesactiverLecture::usage = \"iCanDesactiverLecture[]\"")",
      R"(DefineExternal["iCanEcrire[a_Integer,b_Real,c_Integer,d_Real]", "{a,b,c,d}", 18])",
      R"("iCanEcrire::usage = \"iCanEcrire[s1,tension1,s2,tension2]\"")",
      "End",
  };
  attendre({"Definitions[]"}, attendues);
}

const char* const non_ouvert = "\"Erreur : CAN non ouvert\"";
const char* const mauvais_nom = "\"Erreur de nom du CAN : SysamSP5 ou SysamPCI\"";
const char* const sans_acquisition = "\"Erreur : aucune acquisition effectuee\"";

// Calls the driver cannot read are answered $Failed, and the next call is
// answered as usual.
TEST(Appels, IllisiblesPuisLaSuite) {
  const lignes illisibles = {
      "CallPacket[19, {}]",
      "CallPacket[-1, {}]",
      "CallPacket[2147483648, {}]",
      "CallPacket[\"1\", {}]",
      "CallPacket[1, \"pas une liste\"]",
      "CallPacket[1, {1}]",
      "CallPacket[3, {0, 0, 0.5, 1, 0, 0}]",
      "CallPacket[3, {0, 0, 0.5, 1, 0, 0, 0, 0}]",
      "CallPacket[0, {}]",
      "CallPacket[0, {1}]",
      "CallPacket[0, {SysamSP5}]",
      "iCanConfigEntrees[{0, 1}, {10., \"5\"}, {}]",
      "iCanConfigEntrees[{0, 1.}, {10., 5.}, {}]",
      "CallPacket[11, {1.5}]",
      "CallPacket[11, {\"1\"}]",
      "CallPacket[4, {10., 4294967296}]",
      "CallPacket[]",
  };
  lignes entrees, sorties;
  for (const std::string& l : illisibles) {
    entrees.push_back(l);
    sorties.push_back("$Failed");
    entrees.push_back("iCanFermer[]");
    sorties.push_back(non_ouvert);
  }
  attendre(entrees, sorties);
}

TEST(Appels, AvantToutChoix) {
  const lignes commandes = {
      "iCanFermer[]",
      "CallPacket[1, {}]",
      "iCanConfigEntrees[{0, 1}, {10., 5.}, {}]",
      "CallPacket[2, {{0, 1}, {10, 5}, {}}]",  // integers read as reals on the way
      "iCanConfigTrigger[0, 0, 0.5, 1, 0, 0, 0]",
      "iCanConfigEchantillon[10., 1000]",
      "iCanAcquerir[]",
      "iCanLancer[]",
      "iCanAcquerirAvecSorties[{0., 1.}, {}]",
      "iCanLancerAvecSorties[{}, {0.5}]",
      "iCanConfigSortie[1, 10., {0., 1.}, 0]",
      "iCanDeclencherSorties[1, 0]",
      "iCanStopperSorties[1, 1]",
      "iCanActiverLecture[{0, 1}, 0]",
      "iCanLire[]",
      "iCanDesactiverLecture[]",
      "iCanEcrire[1, 2.5, 2, -2.5]",
  };
  lignes sorties(commandes.size(), non_ouvert);
  lignes entrees = commandes;
  // Rejected names leave no device set behind.
  for (const char* nom : {"\"sysamSP5\"", "\"SysamSP5 \"", "\"\"", "\"SysamPCI2\""}) {
    entrees.push_back(std::string("iCanOuvrir[") + nom + "]");
    sorties.push_back(mauvais_nom);
  }
  entrees.insert(entrees.end(), commandes.begin(), commandes.end());
  sorties.insert(sorties.end(), commandes.size(), non_ouvert);
  for (const char* l : {"CanEntrees[]", "CanTemps[]"}) {
    entrees.push_back(l);
    sorties.push_back(sans_acquisition);
  }
  for (const char* l : {"CanPaquet[1]", "CanPaquet[0]", "CanPaquet[-5]", "CanPaquet[100]"}) {
    entrees.push_back(l);
    sorties.push_back("0");
  }
  attendre(entrees, sorties);
}

// How a session ends decides the driver's exit status, which the console
// prints.
TEST(Fin, StatutsDeSortie) {
  struct cas {
    const char* ligne;
    const char* statut;
  };
  const cas table[] = {
      {"Uninstall[]", "0"},       {"LinkClose[]", "1"},
      {"EvaluatePacket[1]", "1"}, {"EvaluatePacket[Print[\"x\"]]", "1"},
      {"FermerFenetre[]", "0"},
  };
  for (const cas& c : table) {
    // What follows the end is not read.
    auto r = session({"iCanFermer[]", c.ligne, "iCanFermer[]"});
    EXPECT_FALSE(r.delai_depasse) << c.ligne;
    EXPECT_EQ(r.statut, 0) << c.ligne << r.erreurs;
    EXPECT_EQ(r.lignes, (lignes{non_ouvert, c.statut})) << c.ligne << r.erreurs;
  }
}

// Leaving the loop does not stop a background acquisition: the driver must
// still end with the status of how the session ended, not be brought down
// by its own teardown while the acquisition thread writes its buffers.
TEST(Fin, StatutsDeSortiePendantUneAcquisitionDeFond) {
  struct cas {
    const char* ligne;
    const char* statut;
  };
  const cas table[] = {
      {"Uninstall[]", "0"},
      {"LinkClose[]", "1"},
      {"EvaluatePacket[1]", "1"},
  };
  // Real time, so that the acquisition (one second of samples) is still
  // filling its buffers when the program ends.
  session_console::options o;
  o.environnement = {"SP5_SIMULATION=rythme=reel"};
  o.arguments = {"--delai", "10"};
  o.delai_s = 60;
  for (int essai = 0; essai < 2; ++essai) {
    for (const cas& c : table) {
      auto r = session_console::executer(
          {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
           "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[10., 100000]",
           "iCanLancer[]", "Pause[0.05]", c.ligne},
          o);
      EXPECT_FALSE(r.delai_depasse) << c.ligne;
      EXPECT_EQ(r.statut, 0) << c.ligne << r.erreurs;
      EXPECT_EQ(r.lignes, (lignes{"1", "1", "1", "1", "1", "Null", c.statut}))
          << c.ligne << r.erreurs;
    }
  }
}

TEST(Fin, FinDeLEntree) {
  // The end of the input ends the driver too; nothing more is printed.
  attendre({"iCanFermer[]"}, {non_ouvert});
  attendre({}, {});
}

// A resume packet is answered by handing $ParentLink back with "notfe";
// calls go on afterwards.
TEST(Frontal, RefusPuisAppels) {
  const std::string refus = [] {
    auto paquet = [](const std::string& lien) {
      return "EvaluatePacket[Module[{Set[me, $ParentLink]}, CompoundExpression[Set[$ParentLink, " +
             lien + "], Message[MessageName[$ParentLink, \"notfe\"], me], me]]]";
    };
    return paquet(R"(LinkObject["4321@127.0.0.1", 3, 2])");
  }();
  attendre({"iCanFermer[]", R"(ResumePacket[LinkObject["4321@127.0.0.1", 3, 2]])", "iCanFermer[]",
            "ResumePacket[{1, 2.5, \"x\"}]", "CanPaquet[1]", "CanEntrees[]"},
           {non_ouvert, refus, non_ouvert,
            "EvaluatePacket[Module[{Set[me, $ParentLink]}, CompoundExpression[Set[$ParentLink, "
            "{1, 2.5, \"x\"}], Message[MessageName[$ParentLink, \"notfe\"], me], me]]]",
            "0", sans_acquisition});
}

}  // namespace
