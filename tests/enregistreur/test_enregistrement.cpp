// Whole sessions through the console: recorded with the recording library in
// front of a simulated unit (renamed as the vendor's library beside a copy
// of the driver), then replayed by the simulated unit alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fichiers_essai.h"
#include "session_console.h"

using fichiers_essai::ecrire_fichier;
using fichiers_essai::lire_fichier;
namespace fs = std::filesystem;

namespace {

std::size_t occurrences(const std::string& texte, const std::string& motif) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping matches count as well.
  for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
  return n;
}

// A program folder of its own: a copy of the driver, the recorder under the
// vendor's file name and the simulated unit under the renamed one.
struct dossier_programme {
  fs::path chemin;

  // `constructeur` names the simulated library to place under the vendor's name; empty means the
  // one for `unite`. With "SP5" and "SYSAMPCI", SYSAMPCI.dll is copied as SP5_constructeur.dll, a
  // library that loads but lacks the expected entry points.
  explicit dossier_programme(const std::string& unite, bool avec_constructeur = true,
                             const std::string& constructeur = "") {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a literal.
    char modele[] = "/tmp/enregistreur_XXXXXX";
    chemin = mkdtemp(modele);
    const fs::path bin = session_console::dossier_bin();
    // The driver is copied, not run from its own folder, because the libraries are looked for
    // beside the program and the simulated unit already sits in that folder under the vendor's
    // name.
    fs::copy_file(bin / "acquisition", chemin / "acquisition");
    fs::copy_file(bin.parent_path() / "enregistreur" / (unite + ".dll"), chemin / (unite + ".dll"));
    if (avec_constructeur)
      fs::copy_file(bin / ((constructeur.empty() ? unite : constructeur) + ".dll"),
                    chemin / (unite + "_constructeur.dll"));
  }
  // The folder goes when the object leaves its scope, so a session and the reading of files in
  // this folder must both come before that.
  ~dossier_programme() { fs::remove_all(chemin); }

  std::string pilote() const { return (chemin / "acquisition").string(); }
};

struct cas_session {
  const char* nom;
  const char* unite;       // SP5 or SYSAMPCI
  const char* simulation;  // the unit's configuration while recording
  // One console line per element; the replies are expected to match them one for one.
  std::vector<std::string> lignes;
};

// Two channels and 50 points make 2 x 50 = 100 words, the count looked for in the LireFifo line of
// the trace. The pause comes before CanPaquet[40] because that reply depends on how many frames
// are complete by then.
const std::vector<std::string> SESSION_SP5 = {
    "iCanOuvrir[\"SysamSP5\"]",
    "iCanConfigEntrees[{0, 1}, {10., 10.}, {}]",
    "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]",
    "iCanConfigEchantillon[100., 50]",
    "iCanLancerAvecSorties[{-5., 0., 5., 2.5}, {}]",
    "Pause[0.3]",
    "CanPaquet[40]",
    "CanEntrees[]",
    "iCanAcquerir[]",
    "CanTemps[]",
    "iCanFermer[]",
    // Reopened: the library is loaded again, the trace goes on.
    "iCanOuvrir[\"SysamSP5\"]",
    "iCanConfigSortie[1, 100., {-5., 0., 5.}, 1]",
    "iCanDeclencherSorties[1, 0]",
    "iCanActiverLecture[{1, 0}, 0]",
    "iCanLire[]",
    "iCanDesactiverLecture[]",
    "iCanEcrire[1, 2.5, 0, 0.]",
    "iCanFermer[]",
};

// The output voltages -5, 0, 5 and 10 appear in the trace as 1023, 2047, 3071 and 4095, which is
// (v + 10) * 4095 / 20 with the fraction dropped: for -5, 1023.75 gives 1023.
const std::vector<std::string> SESSION_PCI = {
    "iCanOuvrir[\"SysamPCI\"]",
    "iCanConfigEntrees[{0, 1}, {10., 2.}, {}]",
    "iCanConfigTrigger[0, 1, 0.5, 1, 0, 0, 0]",
    "iCanConfigEchantillon[100., 4]",
    "iCanAcquerir[]",
    "CanEntrees[]",
    "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]",
    "iCanAcquerirAvecSorties[{-5., 0., 5., 10.}, {}]",
    "CanEntrees[]",
    "CanTemps[]",
    "iCanFermer[]",
    "iCanOuvrir[\"SysamPCI\"]",
    "iCanConfigSortie[1, 100., {-5., 0., 5.}, 1]",
    "iCanDeclencherSorties[1, 0]",
    "iCanActiverLecture[{0}, 0]",
    "iCanLire[]",
    "iCanEcrire[1, 2.5, 0, 0.]",
    "iCanFermer[]",
};

// Each session runs under both rhythms. The name also forms the trace and journal file names, so
// it must be unique in this table.
const cas_session CAS[] = {
    {"sp5_immediat", "SP5", "rythme=immediat;e1=s1", SESSION_SP5},
    // In real time the acquisition thread reads an empty FIFO many times.
    {"sp5_reel", "SP5", "rythme=reel;e1=s1", SESSION_SP5},
    {"pci_immediat", "SYSAMPCI", "rythme=immediat;e0=s1;e1=sinus(1000,2)", SESSION_PCI},
    {"pci_reel", "SYSAMPCI", "rythme=reel;e0=s1;e1=sinus(1000,2)", SESSION_PCI},
};

// Each test gets a work folder of its own for traces and journals, apart from the program folders,
// so these files outlive a dossier_programme.
struct Enregistrement : ::testing::Test {
  fs::path travail;
  void SetUp() override {
    char modele[] = "/tmp/enregistrement_XXXXXX";
    travail = mkdtemp(modele);
  }
  void TearDown() override { fs::remove_all(travail); }

  // Records `lignes` through the recorder; the unit's journal and the trace go into `travail`.
  session_console::resultat enregistrer(const dossier_programme& d, const std::string& unite,
                                        const std::string& simulation,
                                        const std::vector<std::string>& lignes,
                                        const fs::path& journal, const fs::path& trace) {
    session_console::options o;
    o.pilote = d.pilote();
    // Two variables for two libraries: the first configures the simulated unit behind the
    // recorder, the second tells the recorder where to write its trace. The journal is appended to
    // the unit's own settings with a semicolon.
    o.environnement = {unite + "_SIMULATION=" + simulation + ";journal=" + journal.string(),
                       unite + "_ENREGISTREMENT=trace=" + trace.string()};
    return session_console::executer(lignes, o);
  }

  // Replays `trace` on the simulated unit alone.
  session_console::resultat rejouer(const std::string& unite, const std::string& rythme,
                                    const std::vector<std::string>& lignes, const fs::path& journal,
                                    const fs::path& trace) {
    session_console::options o;
    // This driver runs from the build folder, where the library beside it is the simulated unit
    // itself and no recorder stands in front.
    o.pilote = session_console::dossier_bin() + "/acquisition";
    // The input signals used while recording, such as e1=s1, are not given here, so the measured
    // values can only match if they come from the trace.
    o.environnement = {unite + "_SIMULATION=rythme=" + rythme + ";journal=" + journal.string() +
                       ";rejouer=" + trace.string()};
    return session_console::executer(lignes, o);
  }
};

}  // namespace

TEST_F(Enregistrement, AReplayedSessionGivesTheSameRepliesAndTheSameJournal) {
  for (const cas_session& c : CAS) {
    SCOPED_TRACE(c.nom);
    // A new program folder for each case, since the recorder and the library behind it depend on
    // the unit.
    dossier_programme d(c.unite);
    const fs::path trace = travail / (std::string(c.nom) + ".trace");
    const fs::path journal = travail / (std::string(c.nom) + ".journal");
    const auto enregistre = enregistrer(d, c.unite, c.simulation, c.lignes, journal, trace);
    ASSERT_EQ(enregistre.statut, 0) << enregistre.erreurs;
    // Checked first: the comparison of replies later means little if the session stopped early.
    ASSERT_EQ(enregistre.lignes.size(), c.lignes.size());
    const std::string texte = lire_fichier(trace);
    EXPECT_EQ(texte.substr(0, texte.find('\n')), "enregistreur " + std::string(c.unite) + " 1");
    // Both sessions open the unit twice, so one trace must hold two loads; a count of one would
    // mean that reopening lost or replaced the earlier part.
    EXPECT_EQ(occurrences(texte, "\nchargement " + std::string(c.unite) + "_constructeur.dll "),
              2u);
    EXPECT_EQ(occurrences(texte, "\nerreur"), 0u) << texte;
    if (std::string(c.unite) == "SP5") {
      // The acquisition thread's reads, with the words they delivered.
      EXPECT_NE(texte.find(" a LireFifo -> 100 "), std::string::npos);
      // In real time the reads of an empty FIFO before them, as runs.
      if (std::string(c.simulation).starts_with("rythme=reel")) {
        // Looked for in real time only, as it relies on the thread reading faster than the frames
        // arrive.
        EXPECT_NE(texte.find(" a LireFifo -> 0 x"), std::string::npos);
      }
    } else {
      EXPECT_NE(texte.find(" p AcquerirTable 1023 2047 3071 4095 -> 4 "), std::string::npos)
          << texte;
    }
    const std::string attendu = lire_fichier(journal);
    // Without this, two missing journals would compare as equal.
    ASSERT_FALSE(attendu.empty());
    // Each trace is replayed under both rhythms, including the one it wasn't recorded with: timing
    // must not change the replies or the journal.
    for (const char* rythme : {"immediat", "reel"}) {
      SCOPED_TRACE(rythme);
      const fs::path journal_rejeu = travail / (std::string(c.nom) + "." + rythme + ".journal");
      const auto rejoue = rejouer(c.unite, rythme, c.lignes, journal_rejeu, trace);
      EXPECT_EQ(rejoue.statut, 0);
      // A divergence is reported on the error output, so an empty one shows that each call matched
      // the trace.
      EXPECT_EQ(rejoue.erreurs, "");
      EXPECT_EQ(rejoue.lignes, enregistre.lignes);
      EXPECT_EQ(lire_fichier(journal_rejeu), attendu);
    }
  }
}

// A lab records to find out what went wrong, often a session that ends in a
// crash: the trace must hold every call that had returned when the driver
// died, with no clean end (no close, no release of the library, no exit).
// The unit's journal, written by the library the recorder forwards to, has
// one line per call made; each is the start of the call's trace line.
TEST_F(Enregistrement, ADriverKilledMidSessionLeavesEveryCallThatReturnedInTheTrace) {
  struct cas {
    const char* unite;
    const char* simulation;
    std::vector<std::string> lignes;  // each answered before the kill
  };
  const cas table[] = {
      {"SP5",
       "rythme=immediat;e1=s1",
       {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0, 1}, {10., 1.}, {}]",
        "iCanConfigTrigger[0, -1, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[100., 50]",
        "iCanAcquerir[]", "iCanConfigSortie[1, 100., {-5., 0., 5.}, 1]",
        "iCanDeclencherSorties[1, 0]", "iCanActiverLecture[{1, 0}, 0]", "iCanLire[]"}},
      {"SYSAMPCI",
       "rythme=immediat;e0=s1",
       {"iCanOuvrir[\"SysamPCI\"]", "iCanConfigEntrees[{0, 1}, {10., 2.}, {}]",
        "iCanConfigEchantillon[100., 4]", "iCanAcquerirAvecSorties[{-5., 0., 5., 10.}, {}]",
        "iCanActiverLecture[{0}, 0]", "iCanLire[]"}},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.unite);
    dossier_programme d(c.unite);
    const fs::path trace = travail / (std::string(c.unite) + ".trace");
    const fs::path journal = travail / (std::string(c.unite) + ".journal");
    const std::string marque = "ESSAI_ENREGISTREMENT=" + std::to_string(getpid()) + "_" + c.unite;
    session_console::options o;
    o.pilote = d.pilote();
    o.environnement = {
        marque,
        std::string(c.unite) + "_SIMULATION=" + c.simulation + ";journal=" + journal.string(),
        std::string(c.unite) + "_ENREGISTREMENT=trace=" + trace.string()};
    session_console::session s(o);
    ASSERT_TRUE(s.demarree());
    for (const std::string& l : c.lignes) {
      const auto r = s.demander(l);
      ASSERT_TRUE(r.has_value()) << l;
      ASSERT_FALSE(r->starts_with("\"Erreur")) << l << " : " << *r;
    }
    const auto pilotes = session_console::processus_marques(marque, "/acquisition");
    ASSERT_EQ(pilotes.size(), 1u);
    ASSERT_EQ(kill(pilotes[0], SIGKILL), 0);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (session_console::vivant(pilotes[0]) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(session_console::vivant(pilotes[0]));
    s.terminer();

    std::vector<std::string> appels;  // the calls of the trace, without time and thread
    std::istringstream t(lire_fichier(trace));
    for (std::string l; std::getline(t, l);) {
      std::istringstream champs(l);
      long long debut = 0, duree = 0;
      std::string fil;
      if (!(champs >> debut >> duree >> fil)) continue;  // header, load, error lines
      std::string appel;
      std::getline(champs >> std::ws, appel);
      appels.push_back(appel);
    }
    std::vector<std::string> attendus;
    std::istringstream j(lire_fichier(journal));
    for (std::string l; std::getline(j, l);) attendus.push_back(l);
    ASSERT_FALSE(attendus.empty());
    EXPECT_EQ(appels.size(), attendus.size());
    for (std::size_t i = 0; i < std::min(appels.size(), attendus.size()); ++i)
      EXPECT_TRUE(appels[i].starts_with(attendus[i]))
          << "call " << i + 1 << " : trace '" << appels[i] << "', journal '" << attendus[i] << "'";
  }
}

// A unit that falls silent during a background acquisition: the thread reads
// an empty FIFO until the end, one run that the next call would have closed.
// The driver ends at Uninstall without closing the unit; the run must be in
// the trace all the same, up to its last read (it was lost before: about
// 0.3 s of the session).
TEST_F(Enregistrement, TheLastRunOfEmptyReadsIsInTheTraceWhenTheDriverEnds) {
  dossier_programme d("SP5");
  const fs::path trace = travail / "muette.trace";
  const fs::path journal = travail / "muette.journal";
  const auto r = enregistrer(d, "SP5", "rythme=reel;muette_apres=10",
                             {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                              "iCanConfigEchantillon[1000., 100000]", "iCanLancer[]",
                              "Pause[0.5]", "Uninstall[]"},
                             journal, trace);
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  const std::string texte = lire_fichier(trace);
  ASSERT_FALSE(texte.empty());
  ASSERT_EQ(texte.back(), '\n');
  const auto debut_derniere = texte.rfind('\n', texte.size() - 2) + 1;
  const std::string derniere = texte.substr(debut_derniere);
  std::istringstream champs(derniere);
  long long t = 0, duree = 0;
  std::string fil, appel, fleche, resultat, nombre;
  ASSERT_TRUE(champs >> t >> duree >> fil >> appel >> fleche >> resultat >> nombre) << derniere;
  EXPECT_EQ(fil + " " + appel + " " + fleche + " " + resultat, "a LireFifo -> 0") << derniere;
  ASSERT_EQ(nombre[0], 'x') << derniere;
  EXPECT_GT(std::stol(nombre.substr(1)), 1) << derniere;
  // The run goes on to about the end of the pause.
  EXPECT_GT(t + duree, 400'000) << derniere;
}

TEST_F(Enregistrement, ATraceEditedInOneRegisterGivesOneDivergenceAndTheSessionStillEnds) {
  dossier_programme d("SP5");
  const fs::path trace = travail / "t";
  const auto enregistre =
      enregistrer(d, "SP5", "rythme=immediat;e1=s1", SESSION_SP5, travail / "j", trace);
  ASSERT_EQ(enregistre.statut, 0);
  // The channel register of the input configuration: channels 0 and 1.
  std::string texte = lire_fichier(trace);
  const auto p = texte.find(" p EcrireRegistre 0 3\n");
  ASSERT_NE(p, std::string::npos) << texte;
  const auto numero = static_cast<std::size_t>(
                          std::count(texte.begin(), texte.begin() + static_cast<long>(p), '\n')) +
                      1;
  texte.replace(p, 22, " p EcrireRegistre 0 1\n");
  ecrire_fichier(trace, texte);

  const auto rejoue = rejouer("SP5", "immediat", SESSION_SP5, travail / "j2", trace);
  EXPECT_FALSE(rejoue.delai_depasse);
  EXPECT_EQ(rejoue.statut, 0);
  const std::string ligne =
      "SP5_SIMULATION : divergence du rejeu, ligne " + std::to_string(numero) + " de la trace '" +
      trace.string() +
      "' : trace 'EcrireRegistre 0 1', appel 'EcrireRegistre 0 3' ; l'unite ne repond plus\n";
  // Besides the console's remedies for the texts the silent unit brings.
  std::string erreurs;
  std::istringstream lues(rejoue.erreurs);
  for (std::string l; std::getline(lues, l);)
    if (l.rfind("console: que faire : ", 0) != 0) erreurs += l + "\n";
  EXPECT_EQ(erreurs, ligne);
  const std::string journal = lire_fichier(travail / "j2");
  EXPECT_EQ(occurrences(journal, "divergence"), 1u);
  EXPECT_NE(journal.find(ligne), std::string::npos);
  // Every line was answered; the replies before the divergence are those recorded.
  ASSERT_EQ(rejoue.lignes.size(), SESSION_SP5.size());
  EXPECT_EQ(rejoue.lignes[0], enregistre.lignes[0]);
  EXPECT_NE(rejoue.lignes, enregistre.lignes);
}

TEST_F(Enregistrement, ACutOrForeignTraceIsRefusedAndTheUnitAnswersAsAbsent) {
  dossier_programme d("SP5");
  const fs::path trace = travail / "t";
  // Opening the unit is enough to get a well-formed trace, from which the three refused ones are
  // made.
  ASSERT_EQ(
      enregistrer(d, "SP5", "rythme=immediat", {"iCanOuvrir[\"SysamSP5\"]"}, travail / "j", trace)
          .statut,
      0);
  const std::string texte = lire_fichier(trace);
  struct cas {
    const char* nom;
    std::string contenu;
    const char* raison;
  };
  // The first row drops the last three characters. The other two replace only the header line and
  // keep the recorded calls, so the header alone must cause the refusal.
  const cas table[] = {
      {"cut", texte.substr(0, texte.size() - 3), "coupee avant sa fin"},
      {"another version", "enregistreur SP5 2" + texte.substr(texte.find('\n')),
       "attendu 'enregistreur SP5 1'"},
      {"another unit", "enregistreur SYSAMPCI 1" + texte.substr(texte.find('\n')),
       "attendu 'enregistreur SP5 1'"},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    ecrire_fichier(travail / "refusee", c.contenu);
    const auto r = rejouer("SP5", "immediat", {"iCanOuvrir[\"SysamSP5\"]"}, travail / "jr",
                           travail / "refusee");
    // The user sees the same reply as for a unit that isn't connected; the reason goes to the
    // error output, with the file's name.
    EXPECT_EQ(r.lignes, std::vector<std::string>{"\"Erreur : centrale sysamSP5 absente\""});
    EXPECT_NE(r.erreurs.find("refusee"), std::string::npos) << r.erreurs;
    EXPECT_NE(r.erreurs.find(c.raison), std::string::npos) << r.erreurs;
  }
}

TEST_F(Enregistrement, AMissingVendorLibraryOrEntryPointIsSaidAndTheUnitIsAbsent) {
  // `avec_constructeur` false leaves the library out altogether, and `constructeur` is then
  // unused. When it is true, the other unit's library is put in its place, so loading works and
  // looking up an entry point fails.
  struct cas {
    const char* nom;
    const char* unite;
    bool avec_constructeur;
    const char* constructeur;  // the simulated library renamed as the vendor's
    const char* ouverture;
    const char* reponse;
    const char* raison;
  };
  const cas table[] = {
      {"no SP5 library", "SP5", false, "", "iCanOuvrir[\"SysamSP5\"]",
       "\"Erreur : centrale sysamSP5 absente\"",
       "SP5_constructeur.dll introuvable a cote du programme"},
      {"no PCI library", "SYSAMPCI", false, "", "iCanOuvrir[\"SysamPCI\"]",
       "\"Erreur : carte sysamPCI absente\"",
       "SYSAMPCI_constructeur.dll introuvable a cote du programme"},
      {"SP5 entry points missing", "SP5", true, "SYSAMPCI", "iCanOuvrir[\"SysamSP5\"]",
       "\"Erreur : centrale sysamSP5 absente\"",
       "SP5_constructeur.dll n'a pas le point d'entree Present"},
      {"PCI entry points missing", "SYSAMPCI", true, "SP5", "iCanOuvrir[\"SysamPCI\"]",
       "\"Erreur : carte sysamPCI absente\"",
       "SYSAMPCI_constructeur.dll n'a pas le point d'entree SystemePresent"},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    dossier_programme d(c.unite, c.avec_constructeur, c.constructeur);
    const fs::path trace = travail / (std::string(c.nom) + ".trace");
    const auto r = enregistrer(d, c.unite, "rythme=immediat", {c.ouverture}, travail / "j", trace);
    EXPECT_EQ(r.lignes, std::vector<std::string>{c.reponse});
    EXPECT_NE(r.erreurs.find(c.raison), std::string::npos) << r.erreurs;
    EXPECT_NE(r.erreurs.find("se comporte comme une bibliotheque absente"), std::string::npos)
        << r.erreurs;
    // The reason must also be kept in the trace, at the start of a line. The leading line end in
    // the search means that something, such as the header, has to come before it.
    EXPECT_NE(lire_fichier(trace).find("\nerreur " + std::string(c.raison)), std::string::npos);
  }
}

TEST_F(Enregistrement, WithoutConfigurationTheTraceGoesBesideTheProgram) {
  dossier_programme d("SYSAMPCI");
  session_console::options o;
  o.pilote = d.pilote();
  // The recorder's variable has a name but no value here, where enregistrer gives it trace= and a
  // path; the trace is then expected under a default name in the program's folder.
  o.environnement = {"SYSAMPCI_SIMULATION=rythme=immediat", "SYSAMPCI_ENREGISTREMENT"};
  const auto r = session_console::executer({"iCanOuvrir[\"SysamPCI\"]"}, o);
  EXPECT_EQ(r.lignes, std::vector<std::string>{"1"});
  const std::string texte = lire_fichier(d.chemin / "SYSAMPCI_enregistrement.txt");
  EXPECT_EQ(texte.substr(0, texte.find('\n')), "enregistreur SYSAMPCI 1");
  EXPECT_NE(texte.find(" p SystemePresent -> 1\n"), std::string::npos) << texte;
}

TEST_F(Enregistrement, AFileThatIsNotSuchATraceIsLeftAlone) {
  dossier_programme d("SP5");
  const fs::path trace = travail / "autre";
  // The first line isn't the expected header, so the recorder must neither overwrite this file nor
  // add to it.
  ecrire_fichier(trace, "un fichier a garder\n");
  const auto r =
      enregistrer(d, "SP5", "rythme=immediat", {"iCanOuvrir[\"SysamSP5\"]"}, travail / "j", trace);
  // Refusing to record doesn't disable the unit: the calls still go through and the opening
  // succeeds.
  EXPECT_EQ(r.lignes, std::vector<std::string>{"1"});
  EXPECT_NE(r.erreurs.find("n'est pas une trace 'enregistreur SP5 1' : rien n'est enregistre"),
            std::string::npos)
      << r.erreurs;
  EXPECT_EQ(lire_fichier(trace), "un fichier a garder\n");
}
