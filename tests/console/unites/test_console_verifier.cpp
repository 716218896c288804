// Verifier["SysamSP5"] and Verifier["SysamPCI"] in front of the real driver
// and the simulated units: the report of a working unit (outputs wired to
// inputs or not), of a silent one, of an absent one and of a missing
// library; and the driver left as iCanFermer[] leaves it. Under Wine the
// same tests drive the Windows program (tests/windows/sous_wine.sh, part 1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

using lignes = std::vector<std::string>;

std::string tout(const lignes& l) {
  std::string t;
  for (const auto& x : l) t += x + "\n";
  return t;
}

session_console::options unite(const std::string& variable) {
  session_console::options o;
  o.environnement = {variable};
  o.delai_s = 60;
  return o;
}

// Each line of `attendues` must be in the report, in that order.
void contient_dans_l_ordre(const std::string& rapport, const lignes& attendues,
                           const std::string& nom) {
  size_t p = 0;
  for (const std::string& a : attendues) {
    const size_t q = rapport.find(a, p);
    EXPECT_NE(q, std::string::npos) << nom << ": missing, or out of order: " << a << "\n"
                                    << rapport;
    if (q != std::string::npos) p = q + a.size();
  }
}

TEST(Verifier, RapportEtVerdictDeChaqueUnite) {
  struct cas {
    const char* nom;
    const char* variable;
    const char* unite;
    lignes contient;  // in order; the verdict and the remedy last
  };
  const std::string muette_que_faire =
      "Que faire : debrancher puis rebrancher la centrale (un autre port USB, un cable plus "
      "court)";
  const cas table[] = {
      {"SP5, both outputs wired",
       "SP5_SIMULATION=rythme=immediat;e2=s1;e5=s2",
       "SysamSP5",
       {"Verifier[\"SysamSP5\"]\n", "  ouverture : 1\n",
        "  SP5.dll : la bibliotheque simulee du projet (unite simulee, aucune mesure reelle), pas "
        "celle du constructeur\n",
        "  lecture directe : e0 ",
        "  sorties fixes : sortie 1 relue sur e2 (2.500 V -> 2.500 V, -2.500 V -> -2.505 V) ; "
        "sortie 2 relue sur e5 (-4.000 V -> -4.004 V, 4.000 V -> 3.999 V)\n",
        "  acquisition : 8 entrees, 192 trames a 100 us : e0 -5.000 V a 5.000 V, e1 2.002 V a "
        "2.002 V, ",
        "  sorties jouees pendant une acquisition : 1 ; sortie 1 sur e2 : ses deux niveaux "
        "relus ; sortie 2 sur e5 : ses deux niveaux relus\n",
        "  fermeture : 1 (sorties a 0 V, configurations oubliees)\n",
        "Verdict : SysamSP5 en etat de marche\n"}},
      {"SP5, in real time, output 1 wired",
       "SP5_SIMULATION=rythme=reel;e3=s1",
       "SysamSP5",
       {"sortie 1 relue sur e3 (", "sortie 2 relue sur aucune entree\n",
        "sortie 1 sur e3 : ses deux niveaux relus\n",
        "Verdict : SysamSP5 en etat de marche (sortie 2 jouee mais non relue : pour la "
        "verifier, la relier a une entree)\n"}},
      {"SP5, nothing wired",
       "SP5_SIMULATION=rythme=immediat",
       "SysamSP5",
       {"sortie 1 relue sur aucune entree ; sortie 2 relue sur aucune entree\n",
        "  sorties jouees pendant une acquisition : 1\n",
        "Verdict : SysamSP5 en etat de marche (sorties 1 et 2 jouees mais non relues : pour les "
        "verifier, relier chacune a une entree)\n"}},
      {"PCI, output wired",
       "SYSAMPCI_SIMULATION=rythme=immediat;e3=s1",
       "SysamPCI",
       {"  ouverture : 1\n", "  SYSAMPCI.dll : la bibliotheque simulee du projet",
        "  sorties fixes : sortie 1 relue sur e3 (",
        "  acquisition : 8 entrees, 200 trames a 100 us : ",
        "sortie 1 sur e3 : ses deux niveaux relus\n",
        "  fermeture : 1 (sorties a 0 V, configurations oubliees)\n",
        "Verdict : SysamPCI en etat de marche\n"}},
      {"SP5 silent after 100 samples",
       "SP5_SIMULATION=rythme=immediat;muette_apres=100",
       "SysamSP5",
       {"  acquisition : \"Erreur : la centrale ne repond plus, acquisition interrompue\"\n",
        "  fermeture : 1 (sorties a 0 V, configurations oubliees)\n",
        "Verdict : ECHEC, centrale muette : elle a cesse d'envoyer ses mesures (\"Erreur : la "
        "centrale ne repond plus, acquisition interrompue\")\n",
        muette_que_faire}},
      {"PCI silent after 100 samples",
       "SYSAMPCI_SIMULATION=rythme=immediat;muette_apres=100",
       "SysamPCI",
       {"  acquisition : 8 entrees, 12 trames a 100 us",
        "  fermeture : 1 (sorties a 0 V, configurations oubliees)\n",
        "Verdict : ECHEC, centrale muette : 12 trames sur 200 pendant l'acquisition\n",
        muette_que_faire}},
      {"SP5 absent",
       "SP5_SIMULATION=present=0",
       "SysamSP5",
       {"Verifier[\"SysamSP5\"]\n  ouverture : \"Erreur : centrale sysamSP5 absente\"\n"
        "Verdict : ECHEC, centrale absente (\"Erreur : centrale sysamSP5 absente\")\n"
        "Que faire : brancher la centrale (cable USB), la mettre sous tension"}},
      {"PCI absent",
       "SYSAMPCI_SIMULATION=present=0",
       "SysamPCI",
       {"  ouverture : \"Erreur : carte sysamPCI absente\"\n"
        "Verdict : ECHEC, centrale absente (\"Erreur : carte sysamPCI absente\")\n"
        "Que faire : verifier que la carte est enfichee"}},
      // A library that keeps the driver: each step is bounded (5 s), the
      // verdict names the step, the call and the library; the driver is
      // ended and started again, so the unit is closed and x stays.
      {"SP5 whose LireFifo never returns",
       "SP5_SIMULATION=rythme=immediat;sans_retour=LireFifo",
       "SysamSP5",
       {"  ouverture : 1\n", "  acquisition : iCanAcquerir[] sans reponse en 5 s\n",
        "  pilote arrete puis relance : LinkObject[\"",
        "Verdict : ECHEC, acquisition : la bibliotheque ne rend pas la main (SP5.dll n'a pas "
        "rendu iCanAcquerir[] en 5 s)\n",
        "Que faire : debrancher puis rebrancher la centrale"}},
      {"SP5 whose LireRegistre never returns (the first read is direct reading's)",
       "SP5_SIMULATION=rythme=immediat;sans_retour=LireRegistre",
       "SysamSP5",
       {"  ouverture : 1\n",
        "  lecture directe : iCanActiverLecture[] sans reponse en 5 s\n"
        "  pilote arrete puis relance : LinkObject[\"",
        "Verdict : ECHEC, lecture directe : la bibliotheque ne rend pas la main (SP5.dll n'a pas "
        "rendu iCanActiverLecture[] en 5 s)\n"}},
      {"PCI whose AcquerirTable never returns",
       "SYSAMPCI_SIMULATION=rythme=immediat;sans_retour=AcquerirTable",
       "SysamPCI",
       {"  acquisition : iCanAcquerir[] sans reponse en 5 s\n",
        "  pilote arrete puis relance : LinkObject[\"",
        "Verdict : ECHEC, acquisition : la bibliotheque ne rend pas la main (SYSAMPCI.dll n'a "
        "pas rendu iCanAcquerir[] en 5 s)\n"}},
      {"another name, not sent",
       "SP5_SIMULATION=rythme=immediat",
       "Sysam",
       {"Verifier[\"Sysam\"]\nVerdict : ECHEC, unite inconnue : \"Sysam\"\n"
        "Que faire : Verifier[\"SysamSP5\"] pour la centrale SP5, Verifier[\"SysamPCI\"] pour "
        "la carte PCI\n"}},
  };
  for (const cas& c : table) {
    // The unit left closed: the next acquisition is refused as before any
    // iCanOuvrir (another name leaves the open unit alone); a kept value
    // stays.
    auto r = session_console::executer(
        {"iCanOuvrir[\"SysamSP5\"]", "x = 1;", std::string("Verifier[\"") + c.unite + "\"]",
         "iCanAcquerir[]", "x"},
        unite(c.variable));
    EXPECT_EQ(r.statut, 0) << c.nom << "\n" << r.erreurs;
    const std::string t = tout(r.lignes);
    contient_dans_l_ordre(t, c.contient, c.nom);
    const bool inconnue = std::string(c.unite) == "Sysam";
    ASSERT_GE(r.lignes.size(), 3u) << c.nom;
    EXPECT_EQ(r.lignes[r.lignes.size() - 2],
              inconnue ? "\"Erreur : entrees non configurees\"" : "\"Erreur : CAN non ouvert\"")
        << c.nom << "\n"
        << t;
    EXPECT_EQ(r.lignes.back(), "1") << c.nom << ": a kept value survives";
  }
}

// An acquisition nobody exported or kept: Verifier says, before it starts
// and in its report, that it replaces it; once exported, nothing is said.
// An absent card is left closed: iCanLire[] is refused, not {}.
TEST(Verifier, DitQuIlRemplaceUneAcquisitionNonSauvee) {
  const std::string csv =
      std::filesystem::temp_directory_path() / ("verifier_" + std::to_string(getpid()) + ".csv");
  const lignes avant = {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]",
                        "iCanConfigEchantillon[100., 100]", "iCanAcquerir[]"};
  const std::string avis = "console: Attention : Verifier remplace la derniere acquisition";
  const std::string ligne = "  la derniere acquisition, ni exportee ni gardee, est remplacee";
  lignes a = avant;
  a.push_back("Verifier[\"SysamSP5\"]");
  auto r = session_console::executer(a, unite("SP5_SIMULATION=rythme=immediat"));
  EXPECT_NE(r.erreurs.find(avis), std::string::npos) << r.erreurs;
  EXPECT_NE(tout(r.lignes).find("  ouverture : 1\n" + ligne), std::string::npos) << tout(r.lignes);
  for (const std::string& sauver :
       {"Exporter[\"" + csv + "\"]", std::string("x = CanEntrees[];")}) {
    lignes b = avant;
    b.push_back(sauver);
    b.push_back("Verifier[\"SysamSP5\"]");
    r = session_console::executer(b, unite("SP5_SIMULATION=rythme=immediat"));
    EXPECT_EQ(r.erreurs.find(avis), std::string::npos) << sauver << "\n" << r.erreurs;
    EXPECT_EQ(tout(r.lignes).find(ligne), std::string::npos) << sauver << "\n" << tout(r.lignes);
  }
  std::filesystem::remove(csv);
  r = session_console::executer({"Verifier[\"SysamPCI\"]", "iCanLire[]"},
                                unite("SYSAMPCI_SIMULATION=present=0"));
  ASSERT_FALSE(r.lignes.empty());
  EXPECT_EQ(r.lignes.back(), "\"Erreur : CAN non ouvert\"") << tout(r.lignes);
}

// The open itself stuck in the library (its Present never returns): the
// same verdict at the first step, and the driver started again serves the
// next calls (this one never opened the unit).
TEST(Verifier, OuvertureQuiNeRendPasLaMain) {
  auto r = session_console::executer({"x = 1;", "Verifier[\"SysamSP5\"]", "iCanLire[]", "x"},
                                     unite("SP5_SIMULATION=rythme=immediat;sans_retour=Present"));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  contient_dans_l_ordre(
      tout(r.lignes),
      {"Verifier[\"SysamSP5\"]\n  ouverture : iCanOuvrir[] sans reponse en 5 s\n"
       "  pilote arrete puis relance : LinkObject[\"",
       "Verdict : ECHEC, ouverture : la bibliotheque ne rend pas la main (SP5.dll n'a pas rendu "
       "iCanOuvrir[] en 5 s)\n",
       "\"Erreur : CAN non ouvert\"\n1\n"},
      "open");
}

// Without any library beside the driver, the first thing a lab may see.
TEST(Verifier, SansBibliotheque) {
  const auto dossier = std::filesystem::temp_directory_path() /
                       ("verifier_sans_bibliotheque_" + std::to_string(getpid()));
  std::filesystem::create_directories(dossier);
  const std::string bin = session_console::dossier_bin();
  std::filesystem::copy_file(bin + "/acquisition", dossier / "acquisition",
                             std::filesystem::copy_options::overwrite_existing);
  session_console::options o;
  o.pilote = (dossier / "acquisition").string();
  o.delai_s = 60;
  auto r = session_console::executer({"Verifier[\"SysamSP5\"]", "Verifier[\"SysamPCI\"]"}, o);
  std::filesystem::remove_all(dossier);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  contient_dans_l_ordre(
      tout(r.lignes),
      {"Verifier[\"SysamSP5\"]\n  ouverture : \"Erreur : SP5.dll introuvable\"\n"
       "Verdict : ECHEC, bibliotheque de la centrale absente (\"Erreur : SP5.dll introuvable\")\n"
       "Que faire : copier la bibliotheque du constructeur (SP5.dll, fournie avec la centrale) "
       "dans le dossier de acquisition.exe",
       "Verifier[\"SysamPCI\"]\n  ouverture : \"Erreur : SYSAMPCI.dll introuvable\"\n"
       "Verdict : ECHEC, bibliotheque de la centrale absente (\"Erreur : SYSAMPCI.dll "
       "introuvable\")\nQue faire : copier la bibliotheque du constructeur (SYSAMPCI.dll,"},
      "no library");
}

// A background acquisition is the user's: Verifier leaves it running and
// says so, and Suivre still follows it to its end.
TEST(Verifier, LaisseUneAcquisitionEnArrierePlan) {
  auto r = session_console::executer(
      {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
       "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[100., 5000]",
       "iCanLancer[]", "Verifier[\"SysamSP5\"]", "Suivre[]"},
      unite("SP5_SIMULATION=rythme=reel"));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  const std::string t = tout(r.lignes);
  contient_dans_l_ordre(
      t,
      {"1\n1\n1\n1\n1\nVerifier[\"SysamSP5\"]\n  ouverture : \"Erreur : acquisition en cours\"\n"
       "Verdict : ECHEC, une acquisition en arriere-plan est en cours (\"Erreur : acquisition "
       "en cours\")\nQue faire : Suivre[] attend sa fin ; puis Verifier a nouveau\n5000\n"},
      "background");
}

}  // namespace
