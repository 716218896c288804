// The console's help and feedback without a driver: the reference table
// agrees with the patterns the driver installs and is exactly what the
// README shows; the line said for each kind of call left unevaluated; the
// SP5's point rounding and range choice the console works out; CSV written
// value for value; shortened replies; the `?name` and `x = expr` forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fichiers_essai.h"
#include "motifs.h"
#include "reference.h"
#include "remedes.h"
#include "explications.h"
#include "expression_lue.h"
#include "configuration_suivie.h"

using namespace console;
using fichiers_essai::lire_fichier;

namespace {

// The nineteen patterns the driver installs, with their numbers.
const char* const installees[] = {
    "iCanOuvrir[nom_String]",
    "iCanFermer[]",
    "iCanConfigEntrees[a_List,b_List,c_List]",
    "iCanConfigTrigger[a_Integer,b_Integer,c_Real,d_Integer,e_Integer,f_Integer,g_Integer]",
    "iCanConfigEchantillon[a_Real,b_Integer]",
    "iCanAcquerir[]",
    "iCanLancer[]",
    "iCanAcquerirAvecSorties[valeurs1_List,valeurs2_List]",
    "iCanLancerAvecSorties[valeurs1_List,valeurs2_List]",
    "CanEntrees[]",
    "CanTemps[]",
    "CanPaquet[p_Integer]",
    "iCanConfigSortie[a_Integer,b_Real,c_List,d_Integer]",
    "iCanDeclencherSorties[a_Integer,b_Integer]",
    "iCanStopperSorties[a_Integer,b_Integer]",
    "iCanActiverLecture[a_List,b_Integer]",
    "iCanLire[]",
    "iCanDesactiverLecture[]",
    "iCanEcrire[a_Integer,b_Real,c_Integer,d_Real]",
};

// Builds the definitions from DefineExternal expressions put through the console's own reader, so
// the tests below work on parsed patterns and not on a second hand-written table.
std::vector<definition> definitions() {
  std::vector<definition> d;
  int n = 0;
  for (const char* motif : installees) {
    // The numbers follow the list from 0: iCanOuvrir is 0, iCanConfigTrigger 3 and iCanEcrire 18.
    // The CallPacket cases further down depend on them, so moving a pattern in the list changes
    // what those cases call.
    auto e = lire_expression("DefineExternal[" + ecrire_chaine(motif) + ", \"{}\", " +
                             std::to_string(n++) + "]");
    // Each pattern in the list has to parse both as an expression and as a definition, since both
    // results are dereferenced directly.
    d.push_back(*lire_definition(*e));
  }
  return d;
}

// The two tables are compared index by index, so the reference must keep the driver's order as
// well as its names.
TEST(Reference, SuitLesMotifsInstalles) {
  const auto d = definitions();
  // This stops the test on a difference, because the loop uses the same index in both tables. The
  // argument counts below are asserted for the same reason.
  ASSERT_EQ(reference().size(), d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    const fonction_reference& f = reference()[i];
    EXPECT_EQ(d[i].nom, f.nom);
    ASSERT_EQ(d[i].motifs.size(), f.arguments.size()) << f.nom;
    for (size_t j = 0; j < f.arguments.size(); ++j) {
      // The head in the pattern must be the kind the help announces: a_Real in
      // iCanConfigEchantillon requires the kind Real for its first argument.
      EXPECT_EQ(d[i].motifs[j].tete, f.arguments[j].sorte) << f.nom << " " << f.arguments[j].nom;
      // Two conditions in one: a List argument must say what its elements are, and an argument of
      // another kind must leave that text empty.
      EXPECT_EQ(std::string(f.arguments[j].elements).empty(),
                std::string(f.arguments[j].sorte) != "List")
          << f.nom << " " << f.arguments[j].nom;
      EXPECT_FALSE(std::string(f.arguments[j].valeurs).empty()) << f.nom;
    }
    EXPECT_FALSE(std::string(f.role).empty()) << f.nom;
    EXPECT_FALSE(std::string(f.reponse).empty()) << f.nom;
  }
}

// The README's function reference is made from the table: any edit on one
// side only fails here. `build/bin/reference_readme README.md` rewrites it.
TEST(Reference, LeReadmeEnEstLaCopieExacte) {
  // Binary mode keeps the line ends as they are in the file, since the comparison below is byte
  // for byte.
  std::ifstream f(std::string(RACINE_SOURCES) + "/README.md", std::ios::binary);
  ASSERT_TRUE(f) << RACINE_SOURCES << "/README.md";
  std::stringstream tout;
  tout << f.rdbuf();
  const std::string readme = tout.str();
  const size_t debut = readme.find(debut_reference_readme);
  ASSERT_NE(debut, std::string::npos) << "marker missing";
  // The search starts at the opening marker, so an end marker standing earlier in the file cannot
  // be taken for this one.
  const size_t fin = readme.find(fin_reference_readme, debut);
  ASSERT_NE(fin, std::string::npos) << "end marker missing";
  // The section includes both markers and the one character after the end marker, its line end.
  // That is the + 1, and the generated text has to finish the same way.
  const std::string section = readme.substr(debut, fin + fin_reference_readme.size() + 1 - debut);
  EXPECT_EQ(section, reference_markdown())
      << "README.md's reference differs from console/textes/reference.cpp: run build/bin/reference_readme README.md";
}

// Every text the driver's sources can answer has its remedy in the table,
// written as the guide quotes it (a number filled in with %d is N, a name
// appended after a final ": " is NOM): a new text without one fails here.
TEST(Remedes, ChaqueTexteDuPiloteASonRemede) {
  // The capture runs from Erreur to the next double quote. A message split over adjacent literals
  // would be seen by its first piece alone, so a driver text has to stand in one literal to be
  // compared whole.
  const std::regex texte_erreur("\"(Erreur[^\"]*)\"");
  size_t vus = 0;
  std::vector<std::string> manquants;
  // Each of these directories must exist under the sources, as the iterator throws on a missing
  // one. A new driver directory has to be added here for its texts to be checked.
  for (const char* dossier : {"etat", "core", "sp5", "pci", "link"}) {
    for (const auto& f : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(RACINE_SOURCES) / dossier)) {
      const auto ext = f.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string source = lire_fichier(f.path().string());
      for (std::sregex_iterator i(source.begin(), source.end(), texte_erreur), fin; i != fin; ++i) {
        std::string t = (*i)[1];
        // Every %d becomes N, so "(max %d)" is looked up as "(max N)". The loop ends because the
        // replacement holds no %d itself.
        for (size_t p; (p = t.find("%d")) != std::string::npos;) t.replace(p, 2, "N");
        // A text ending in ": " is one to which the driver appends a name, so "point d'entree
        // absent : " is looked up with NOM at its end.
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, ": ") == 0) t += "NOM";
        // This counts occurrences, not distinct texts: a message written in two places counts
        // twice.
        ++vus;
        // The comparison is exact, placeholders included. A change of one space or accent in the
        // driver's text makes it a missing one.
        bool trouve = false;
        for (const groupe_remedes& g : remedes())
          for (const remede& r : g.remedes)
            for (const char* x : r.textes) trouve = trouve || t == x;
        if (!trouve) manquants.push_back(t + " (" + f.path().filename().string() + ")");
      }
    }
  }
  // Without a minimum, a scan that matched nothing would leave manquants empty and the test would
  // pass without having checked a single text.
  EXPECT_GT(vus, 50u);
  EXPECT_TRUE(manquants.empty()) << "texts without a remedy in console/textes/remedes.cpp:\n"
                                 << ::testing::PrintToString(manquants);
}

// Section 5 of the lab guide is the table's: any edit on one side only fails
// here. `build/bin/remedes_lisezmoi paquet/LISEZMOI.txt` rewrites it.
TEST(Remedes, LeGuideEnEstLaCopieExacte) {
  const std::string guide = lire_fichier(std::string(RACINE_SOURCES) + "/paquet/LISEZMOI.txt");
  size_t debut = 0, fin = 0;
  // Asserted because debut and fin are used to cut the guide just below.
  ASSERT_TRUE(situer_section_remedes(guide, debut, fin));
  // Comparing inside EXPECT_TRUE keeps a failure short: it prints the command to run and not the
  // two whole sections.
  EXPECT_TRUE(guide.substr(debut, fin - debut) == section_remedes())
      << "paquet/LISEZMOI.txt's section 5 differs from console/textes/remedes.cpp: run "
         "build/bin/remedes_lisezmoi paquet/LISEZMOI.txt";
  // Each line of the guide fits its width, accents counted as one, in each
  // of its two forms (a line of one form only carries its mark).
  std::istringstream lignes(section_remedes());
  for (std::string l; std::getline(lignes, l);) {
    // The mark goes with its one space, and the indentation stays: "@HOTE@     relancez" keeps
    // four spaces and is still measured below.
    for (const char* marque : {"@HOTE@ ", "@CONSOLE@ "})
      if (l.rfind(marque, 0) == 0) l.erase(0, std::string(marque).size());
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: é is C3 A9, two
    // bytes, and adds one to the width.
    for (char c : l) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // The limit applies to the lines indented by four spaces. Lines with less indentation are not
    // measured.
    if (l.rfind("    ", 0) == 0) {
      EXPECT_LE(n, 76u) << l;
    }
  }
}

// Two steps: first the matching of a reply against the table's texts, then the remedy line with
// the numbers of the current configuration. The second step keeps one configuration from start to
// end, so each noted call affects the checks after it.
TEST(Remedes, TextesReconnusEtNombresAjoutes) {
  struct cas {
    const char* modele;
    const char* texte;
    bool egal;
  };
  // N stands for at least one digit and NOM for at least one character, and nothing may follow the
  // model's end: "(max )", "(max 5)x" and a trailing space are all refused.
  const cas table[] = {
      {"Erreur : nombre de points trop grand (max N)",
       "Erreur : nombre de points trop grand (max 32700)", true},
      {"Erreur : nombre de points trop grand (max N)",
       "Erreur : nombre de points trop grand (max )", false},
      {"Erreur : nombre de points trop grand (max N)",
       "Erreur : nombre de points trop grand (max 5)x", false},
      {"Erreur : SYSAMPCI.dll incomplete, point d'entree absent : NOM",
       "Erreur : SYSAMPCI.dll incomplete, point d'entree absent : LireEA_Entier", true},
      {"Erreur : SYSAMPCI.dll incomplete, point d'entree absent : NOM",
       "Erreur : SYSAMPCI.dll incomplete, point d'entree absent : ", false},
      {"Erreur : CAN non ouvert", "Erreur : CAN non ouvert", true},
      {"Erreur : CAN non ouvert", "Erreur : CA7 non ouvert",
       false},  // no placeholder inside a word
      {"Erreur : CAN non ouvert", "Erreur : CAN non ouvert ", false},
  };
  for (const cas& c : table) EXPECT_EQ(correspond(c.modele, c.texte), c.egal) << c.texte;

  configuration_suivie s;
  s.noter(lu("iCanOuvrir[\"SysamSP5\"]"), "1");
  // A success and an error that the guide does not know both give no line at all.
  EXPECT_EQ(ligne_remede("1", s.courante()), std::nullopt);
  EXPECT_EQ(ligne_remede("\"Erreur : inconnue du guide\"", s.courante()), std::nullopt);
  EXPECT_EQ(ligne_remede("\"Erreur : CAN non ouvert\"", s.courante()),
            "que faire : Aucune centrale n'est ouverte : appelez d'abord iCanOuvrir (ou "
            "rappelez-le après un iCanFermer ou une ouverture qui a échoué).");
  // Returns the part of the remedy that starts at "Ici :", without the space before it, or an
  // empty string when the remedy has no such part. A missing remedy is reported here, so an empty
  // result is not mistaken for one.
  auto fin_de = [&](const char* reponse) {
    auto l = ligne_remede(reponse, s.courante());
    EXPECT_TRUE(l.has_value()) << reponse;
    const size_t ici = l ? l->find(" Ici : ") : std::string::npos;
    return ici == std::string::npos ? std::string() : l->substr(ici + 1);
  };
  const char* const trop_faible = "\"Erreur : periode d'echantillonnage trop faible\"";
  // Channels 0 and 4 form a pair k and k + 4, which raises the minimum from 0.1 to 2 us. Listing 4
  // first shows that the order in the list does not matter.
  s.noter(lu("iCanConfigEntrees[{4, 0, 1}, {10., 10., 10.}, {}]"), "1");
  EXPECT_EQ(fin_de(trop_faible),
            "Ici : au moins 2 us, les voies 0 et 4 etant acquises toutes deux.");
  // Channel 0 being differential, 4 is its second input and not a channel of its own. Two channels
  // remain, hence two ranges for three listed inputs, and the 2 us limit no longer applies.
  s.noter(lu("iCanConfigEntrees[{4, 0, 1}, {10., 10.}, {0}]"), "1");  // 0-4 differential
  EXPECT_EQ(fin_de(trop_faible), "Ici : au moins 0.1 us.");
  // The differential inputs noted above still hold: 2 channels x 100000 points make 200000
  // measures, and 262143 - 200000 leaves 62143.
  s.noter(lu("iCanConfigEchantillon[10., 100000]"), "1");
  EXPECT_EQ(fin_de("\"Erreur : memoire insuffisante, trop de points en entree et/ou en sortie\""),
            "Ici : 2 voies x 100000 points = 200000 mesures en entree ; il en reste 62143 pour les "
            "sorties.");
  // Opening the other unit changes which rules apply. The inputs and the sampling are noted again,
  // so that the 400 expected below comes from the card's own configuration.
  s.noter(lu("iCanOuvrir[\"SysamPCI\"]"), "1");
  s.noter(lu("iCanConfigEntrees[{0}, {10.}, {}]"), "1");
  s.noter(lu("iCanConfigEchantillon[100., 400]"), "1");
  // No call with an output list has been noted, so the line gives the length expected and says
  // nothing of a length received.
  EXPECT_EQ(fin_de("\"Erreur : nombre de points incorrect\""),
            "Ici : la liste de la sortie 1 doit avoir 400 valeurs, autant que de points dans "
            "iCanConfigEchantillon.");
  EXPECT_EQ(fin_de(trop_faible), "");  // the card raises the period, never refuses it

  // Where the host's guide names Install, ours names the console: the guide
  // holds both, marked, and the console says its own.
  const std::string section = section_remedes();
  // One wrapped line of the guide is held in two versions, one after the other, each with its
  // mark. The search text includes the line breaks, so nothing may come between them.
  EXPECT_NE(section.find("\n@HOTE@     relancez Install).\n@CONSOLE@     relancez la console).\n"),
            std::string::npos)
      << section;
  // The same remedy as the console says it: its own version is chosen, the mark is gone and the
  // wrapped lines are joined into one sentence.
  auto l = ligne_remede("\"Erreur : le CAN ne repond pas\"", s.courante());
  ASSERT_TRUE(l.has_value());
  EXPECT_NE(l->find("(ou relancez la console)."), std::string::npos) << *l;
  EXPECT_EQ(l->find("Install"), std::string::npos) << *l;
}

TEST(Reference, AideDUneFonction) {
  const auto l = aide(*trouver_reference("iCanConfigEchantillon"));
  // Guards the l[0] below.
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], "iCanConfigEchantillon[temps, nbpoints]");
  std::string tout;
  // The lines are joined with line breaks, so a phrase looked for below must lie within one line
  // of the help. Wrapping the text at another width can break these checks although the words are
  // the same.
  for (const auto& x : l) tout += x + "\n";
  // In French, accents included, as every other text of the console.
  EXPECT_NE(tout.find("  temps (Real, microsecondes) :"), std::string::npos) << tout;
  EXPECT_NE(tout.find("  nbpoints (Integer, trames) :"), std::string::npos) << tout;
  EXPECT_NE(tout.find("transferts FIFO entiers"), std::string::npos) << tout;
  EXPECT_NE(tout.find("Réponse : 1, ou un texte"), std::string::npos) << tout;
  EXPECT_NE(tout.find("La période d'échantillonnage"), std::string::npos) << tout;
  for (const auto& x : l) EXPECT_LE(largeur_texte(x), 100u) << x;
  // `?` alone names all nineteen.
  const auto g = aide_generale();
  for (const auto& x : g) EXPECT_LE(largeur_texte(x), 100u) << x;
  for (const fonction_reference& f : reference()) {
    bool vu = false;
    // The whole line must be two spaces and the signature; a name merely mentioned in another line
    // does not count.
    for (const auto& x : g) vu = vu || x == "  " + signature(f);
    EXPECT_TRUE(vu) << f.nom;
  }
}

// The feedback line for `tape` is `ligne`; none when `ligne` is null.
void attendre_ligne(const std::optional<std::string>& l, const char* ligne, const char* tape) {
  // An absent line compares unequal to the expected text, so it fails the check without being
  // dereferenced.
  if (ligne) {
    EXPECT_EQ(l, std::string(ligne)) << tape;
  } else {
    EXPECT_FALSE(l.has_value()) << tape << ": " << l.value_or("");
  }
}

// These calls match no installed pattern and so stay unevaluated. The line has to name the first
// thing to correct: the function's name, the number of arguments or their kinds.
TEST(Retour, UneLigneParSorteDeDefaut) {
  const auto d = definitions();
  struct cas {
    const char* tape;
    const char* ligne;  // none: nothing to say
  };
  // For the decimal comma, joining 100 and 5 into 100.5 brings three arguments down to the two
  // expected, so it is suggested. With four arguments the joining would still leave three, and the
  // line gives the count alone.
  const cas table[] = {
      {"iCanOuvir[\"SysamSP5\"]",
       "iCanOuvir : fonction inconnue, non evaluee ; nom proche : iCanOuvrir"},
      {"iCanConfigEchantillon[1000, 10]",
       "iCanConfigEchantillon[1000, 10] non evalue : argument 1 (temps) attend un Real, pas un Integer : "
       "ecrire 1000. au lieu de 1000"},
      {"iCanConfigEchantillon[10., 10.]",
       "iCanConfigEchantillon[10., 10.] non evalue : argument 2 (nbpoints) attend un Integer, pas un Real : "
       "ecrire 10 au lieu de 10."},
      {"iCanOuvrir[SysamSP5]",
       "iCanOuvrir[SysamSP5] non evalue : argument 1 (nom) attend un String, pas un Symbol : ecrire \"SysamSP5\" "
       "au lieu de SysamSP5"},
      {"iCanConfigEntrees[0, {10.}, {}]",
       "iCanConfigEntrees[0, {10.}, {}] non evalue : argument 1 (listeVoies) attend une List, pas un Integer : "
       "ecrire {0} au lieu de 0"},
      {"iCanFermer[0]", "iCanFermer[0] non evalue : 1 argument au lieu de 0 : iCanFermer[]"},
      {"iCanConfigEchantillon[10.]",
       "iCanConfigEchantillon[10.] non evalue : 1 argument au lieu de 2 : iCanConfigEchantillon[temps, nbpoints]"},
      {"Quit[]",
       "Quit : fonction inconnue, non evaluee ; pour quitter la console : Ctrl-D (ou Uninstall[])"},
      {"help",
       "help : pas une commande ; ? liste les fonctions, ?nom donne l'aide de l'une d'elles"},
      {"iCanLire", "iCanLire est une fonction : l'appeler avec ses arguments, iCanLire[]"},
      {"CanPaket[1]", "CanPaket : fonction inconnue, non evaluee ; nom proche : CanPaquet"},
      {"Suivr[]", "Suivr : fonction inconnue, non evaluee ; nom proche : Suivre"},
      {"Zorglub[]",
       "Zorglub : fonction inconnue, non evaluee ; ? liste les fonctions, ?nom donne l'aide de l'une "
       "d'elles"},
      {"Pause[\"x\"]",
       "Pause[\"x\"] non evalue : la forme est Pause[s], s secondes de 0 a 3600 (Ctrl-C l'interrompt)"},
      {"Pause[4000]",
       "Pause[4000] non evalue : la forme est Pause[s], s secondes de 0 a 3600 (Ctrl-C "
       "l'interrompt)"},
      {"{1, 2}", nullptr},
      {"10.", nullptr},
      {"Null", nullptr},
      // Every argument of the wrong kind, each with its fix.
      {"iCanEcrire[1, 2, 0, 0]",
       "iCanEcrire[1, 2, 0, 0] non evalue : argument 2 (tension1) attend un Real, pas un Integer : "
       "ecrire 2. au lieu de 2 ; argument 4 (tension2) attend un Real, pas un Integer : ecrire 0. "
       "au lieu de 0"},
      // A name without value: not "{ww}", but the nearest kept names.
      {"iCanConfigEntrees[voie, {10.}, {}]",
       "iCanConfigEntrees[voie, {10.}, {}] non evalue : argument 1 (listeVoies) attend une List, "
       "pas un Symbol : voie n'a pas de valeur (voie = ... en garde une), nom garde proche : voies"},
      {"iCanConfigEchantillon[periode, 10]",
       "iCanConfigEchantillon[periode, 10] non evalue : argument 1 (temps) attend un Real, pas un "
       "Symbol : periode n'a pas de valeur (periode = ... en garde une)"},
      // A decimal comma: two integers where one Real goes.
      {"iCanConfigEchantillon[100, 5, 1000]",
       "iCanConfigEchantillon[100, 5, 1000] non evalue : 3 arguments au lieu de 2 : "
       "iCanConfigEchantillon[temps, nbpoints] ; 100,5 : une virgule decimale ? le nombre "
       "s'ecrit avec un point, 100.5"},
      {"iCanConfigEchantillon[100, 5, 1000, 3]",
       "iCanConfigEchantillon[100, 5, 1000, 3] non evalue : 4 arguments au lieu de 2 : "
       "iCanConfigEchantillon[temps, nbpoints]"},
  };
  // The names that hold a value in the session: voie is near voies and gets it as a suggestion,
  // while periode is near neither and gets none.
  const std::vector<std::string> gardes = {"voies", "x"};
  for (const cas& c : table)
    attendre_ligne(pourquoi_non_evalue(d, lu(c.tape), gardes), c.ligne, c.tape);
}

// The names offered for a mistyped one: the nearest first, as many as asked,
// none too far.
TEST(Retour, NomsProchesLesPlusPresDAbord) {
  struct cas {
    const char* nom;
    std::vector<std::string> noms;
    size_t combien;
    std::vector<std::string> attendus;
  };
  // At equal distance the given order decides: voies, voix and voie2 are each one edit from voie,
  // and the first two fill the two places. vo comes earlier in the list but is two edits away.
  // Case does not count, as VOIES finds voies.
  const cas table[] = {
      {"ww", {"wwxx", "w", "www"}, 3, {"w", "www", "wwxx"}},
      {"voie", {"vo", "voies", "v", "voix", "voie2"}, 2, {"voies", "voix"}},
      {"VOIES", {"x", "voies"}, 3, {"voies"}},
      {"x", {"abcdef"}, 3, {}},
  };
  for (const cas& c : table) EXPECT_EQ(noms_proches(c.nom, c.noms, c.combien), c.attendus) << c.nom;
}

// Common slips get one line saying what was probably meant; what is not
// one of them gets none.
TEST(Retour, IndicesDesGlissementsCourants) {
  struct cas {
    const char* ligne;
    const char* indice;
  };
  // These hints work on the raw line. A missing closing bracket gets none, and neither does
  // Exporter[x]: x has no extension as f.svg has, and may be a name holding a value.
  const cas syntaxe[] = {
      {"iCanOuvrir['SysamSP5']",
       "les textes vont entre guillemets doubles (\"), pas simples : iCanOuvrir[\"SysamSP5\"]"},
      {"Tracer[f.svg]", "le nom du fichier va entre guillemets : Tracer[\"f.svg\"]"},
      {"Exporter[mesure.csv, \"fr\"]",
       "le nom du fichier va entre guillemets : Exporter[\"mesure.csv\", \"fr\"]"},
      {"Tracer[\"f.svg\"", nullptr},
      {"iCanOuvrir[\"SysamSP5\"", nullptr},
      {"Exporter[x]", nullptr},
  };
  for (const cas& c : syntaxe) attendre_ligne(indice_syntaxe(c.ligne), c.indice, c.ligne);
  const auto d = definitions();
  // Here the hint works on the parsed expression, because a name followed by parentheses reads as
  // a product. x (2 + 3) has that same form but x is no function, so it gets none. Verifier is
  // recognised although it is not among the driver's definitions.
  const cas parentheses[] = {
      {"iCanOuvrir(\"SysamSP5\")",
       "des parentheses ? les arguments vont entre crochets : iCanOuvrir[\"SysamSP5\"]"},
      {"Verifier(\"SysamPCI\")",
       "des parentheses ? les arguments vont entre crochets : Verifier[\"SysamPCI\"]"},
      {"x (2 + 3)", nullptr},
      {"2 Pi", nullptr},
  };
  for (const cas& c : parentheses)
    attendre_ligne(indice_parentheses(d, lu(c.ligne)), c.indice, c.ligne);
}

// Unlike the unevaluated calls above, these have the right outer form, or go through CallPacket,
// which names a function by number. What fails is inside: an element of a list, an integer too
// large, or the arguments given to CallPacket.
TEST(Retour, PourquoiLePiloteARefuseLAppel) {
  const auto d = definitions();
  struct cas {
    const char* tape;
    const char* ligne;  // none: the driver reads the call
  };
  // The integer cases stand on each side of the 32-bit limits: 2147483647 and -2147483648 give no
  // line, one step further does. CallPacket[19, {}] is the first number past the nineteen
  // functions, numbered from 0. The long call is shortened where it is quoted, but the faulty
  // element is given whole.
  const cas table[] = {
      {"iCanConfigEntrees[{0.}, {10.}, {}]",
       "iCanConfigEntrees[{0.}, {10.}, {}] -> $Failed : argument 1 (listeVoies) attend une liste d'entiers, 0. est "
       "un Real : ecrire {0} au lieu de {0.}"},
      {"iCanConfigEntrees[{0}, {\"x\"}, {}]",
       "iCanConfigEntrees[{0}, {\"x\"}, {}] -> $Failed : argument 2 (listeMaxTensions) attend une liste de reels, "
       "\"x\" est un String"},
      {"CanPaquet[3000000000]",
       "CanPaquet[3000000000] -> $Failed : argument 1 (p) 3000000000 depasse les entiers "
       "de 32 bits du pilote"},
      // The driver's integers end at -2147483648 and 2147483647, in a list too.
      {"CanPaquet[2147483648]",
       "CanPaquet[2147483648] -> $Failed : argument 1 (p) 2147483648 depasse les entiers "
       "de 32 bits du pilote"},
      {"CanPaquet[-2147483649]",
       "CanPaquet[-2147483649] -> $Failed : argument 1 (p) -2147483649 depasse les entiers "
       "de 32 bits du pilote"},
      {"CanPaquet[2147483647]", nullptr},
      {"CanPaquet[-2147483648]", nullptr},
      {"iCanConfigEntrees[{0, 2147483648}, {10.}, {}]",
       "iCanConfigEntrees[{0, 2147483648}, {10.}, {}] -> $Failed : argument 1 (listeVoies) "
       "2147483648 depasse les entiers de 32 bits du pilote"},
      {"iCanConfigEntrees[{-2147483649}, {10.}, {}]",
       "iCanConfigEntrees[{-2147483649}, {10.}, {}] -> $Failed : argument 1 (listeVoies) "
       "-2147483649 depasse les entiers de 32 bits du pilote"},
      {"iCanConfigEntrees[{-2147483648, 2147483647}, {10.}, {}]", nullptr},
      {"CallPacket[19, {}]",
       "CallPacket[19, {}] -> $Failed : le pilote n'a pas de fonction numero 19"},
      // Exact values in a list of reals get the scalar case's fix.
      {"iCanAcquerirAvecSorties[{0, 5 Sin[Pi/50]}, {}]",
       "iCanAcquerirAvecSorties[{0, Times[5, Sin[Times[Pi, Power[50, ... -> $Failed : argument 1 "
       "(valeursS1) attend une liste de reels, Times[5, Sin[Times[Pi, Power[50, -1]]]] est un "
       "Times : valeurs exactes ; N[...] autour de la liste, ou un reel dedans (5. Sin[...], "
       "2. Pi), en fait des Real"},
      {"CallPacket[3, {1, 2}]",
       "CallPacket[3, {1, 2}] -> $Failed : la fonction 3 (iCanConfigTrigger) attend 7 arguments, pas 2"},
      {"CallPacket[0, {1}]",
       "CallPacket[0, {1}] -> $Failed : argument 1 (nom) attend un String, pas un Integer"},
  };
  for (const cas& c : table) attendre_ligne(pourquoi_echec(d, lu(c.tape)), c.ligne, c.tape);
  // Integers in a list of reals are read as reals: nothing wrong there.
  EXPECT_FALSE(pourquoi_echec(d, lu("iCanConfigEntrees[{0}, {10}, {}]")).has_value());
}

// The line said when the SP5 keeps another count than the one asked for;
// none when it keeps it, and none for the PCI card, which keeps it too.
TEST(Suivi, PointsGardesDitsQuandIlsDifferent) {
  struct cas {
    const char *unite, *entrees, *echantillon, *ligne;
  };
  // At 10 us a transfer holds 100 words and whole frames: 100 points for one channel, 33 for
  // three. So 1000 points over three channels become 30 x 33 = 990. 1000000 points exceed the
  // memory, and 262143 rounded down to a multiple of 100 gives 262100. 262150 rounds to the same
  // 262100, which fits, so that line speaks of transfers and not of memory.
  const cas table[] = {
      {"SysamSP5", "{0}, {10.}, {}", "10., 1000000",
       "1000000 points demandes, 262100 gardes : la memoire de la SP5 (262143 mesures) tient au "
       "plus 262143 points par voie pour 1 voie, en multiple de 100 (transferts entiers a 10 us)"},
      {"SysamSP5", "{0, 1, 2}, {10., 10., 10.}, {}", "10., 1000",
       "1000 points demandes, 990 gardes : la SP5 garde un multiple de 33 points pour 3 voies a "
       "10 us (transferts entiers)"},
      {"SysamSP5", "{0}, {10.}, {}", "10., 10",
       "10 points demandes, 0 gardes : la SP5 garde un multiple de 100 points pour 1 voie a 10 us "
       "(transferts entiers) ; l'acquisition ne gardera aucun point"},
      {"SysamSP5", "{0}, {10.}, {}", "10.05, -2",
       "-2 points demandes, 0 gardes : un nombre negatif ne garde rien ; l'acquisition ne gardera "
       "aucun point"},
      {"SysamSP5", "{0}, {10.}, {}", "10., 262150",
       "262150 points demandes, 262100 gardes : la SP5 garde un multiple de 100 points pour 1 voie "
       "a 10 us (transferts entiers)"},
      {"SysamSP5", "{0, 1}, {10., 10.}, {}", "100., 5000", nullptr},
      {"SysamSP5", "{0}, {10.}, {}", "1000000., 7", nullptr},
      {"SysamPCI", "{0}, {10.}, {}", "10., 1050", nullptr},
  };
  for (const cas& c : table) {
    // A new configuration for each case, so that no unit, input or sampling carries over from the
    // one before.
    configuration_suivie s;
    // The calls are noted in the order a session makes them, each with the reply 1, which stands
    // for a call the driver accepted.
    s.noter(lu(std::string("iCanOuvrir[\"") + c.unite + "\"]"), "1");
    s.noter(lu(std::string("iCanConfigEntrees[") + c.entrees + "]"), "1");
    s.noter(lu(std::string("iCanConfigEchantillon[") + c.echantillon + "]"), "1");
    const auto l = points_gardes(s.courante());
    if (c.ligne)
      EXPECT_EQ(l, std::string(c.ligne)) << c.echantillon;
    else
      EXPECT_FALSE(l.has_value()) << *l;
  }
}

// What the unit will really do with a trigger the driver accepted: a
// threshold at or past the ends of the channel's range (the SP5 keeps the
// code at the end: the edge towards it is seen at saturation, the other
// never; the card compares volts within the range), a pretrigger or a
// hysteresis past its field (the SP5 keeps the low bits).
TEST(Suivi, AvisDuTrigger) {
  // As the cases use them, the trigger's arguments are: first 0 for a channel or 1 for external,
  // then the channel, the threshold in volts, the edge (1 rising, 0 falling), and the pretrigger
  // in fifth place. The hysteresis is the last.
  struct cas {
    const char *unite, *trigger;
    std::vector<std::string> lignes;
  };
  // The end shared by the threshold notices. It quotes the 10 V range because the cases that
  // expect a notice trigger on channel 0.
  const std::string dans = " ; un seuil entre -10 et 10 V le place dans le calibre";
  // Keeping 18 bits turns 300000 into 300000 - 262144 = 37856, and keeping 8 turns 300 into 300 -
  // 256 = 44. 262144 and 256 fall to 0, and -1 becomes the largest value, 262143 or 255. The card
  // gets no notice for the same 300000 and 300. At 12 V rising the units differ: the SP5 sees the
  // edge at saturation, the card does not see it.
  const cas table[] = {
      {"SysamSP5", "0, 0, 5., 1, 0, 0, 0", {}},
      {"SysamSP5", "0, 0, 9.99, 0, 262143, 1, 255", {}},
      {"SysamSP5",
       "0, 0, 12., 1, 0, 0, 0",
       {"Attention : seuil 12 V hors du calibre -10 a 10 V de la voie 0 : le front montant n'y "
        "est vu que quand l'entree sature (seulement a saturation)" +
        dans}},
      {"SysamSP5",
       "0, 0, 10., 0, 0, 0, 0",
       {"Attention : seuil 10 V au bout du calibre -10 a 10 V de la voie 0 : il ne sera jamais "
        "atteint en front descendant, l'acquisition attendrait sans fin" +
        dans}},
      {"SysamSP5",
       "0, 0, -10., 1, 0, 0, 0",
       {"Attention : seuil -10 V au bout du calibre -10 a 10 V de la voie 0 : il ne sera jamais "
        "atteint en front montant, l'acquisition attendrait sans fin" +
        dans}},
      {"SysamSP5",
       "0, 0, -12.5, 0, 0, 0, 0",
       {"Attention : seuil -12.5 V hors du calibre -10 a 10 V de la voie 0 : le front descendant "
        "n'y est vu que quand l'entree sature (seulement a saturation)" +
        dans}},
      {"SysamSP5", "1, 0, 12., 1, 0, 0, 0", {}},   // external: no threshold
      {"SysamSP5", "0, -1, 12., 1, 0, 0, 0", {}},  // no trigger
      {"SysamSP5",
       "0, 0, 0., 1, 300000, 0, 300",
       {"Attention : pretrigger 300000 hors de 0 a 262143 : la SP5 n'en garde que les 18 bits de "
        "poids faible, soit 37856 trames",
        "Attention : hysteresis 300 hors de 0 a 255 : la SP5 n'en garde que les 8 bits de poids "
        "faible, soit 44"}},
      {"SysamSP5",
       "0, 0, 0., 1, 262144, 0, 256",
       {"Attention : pretrigger 262144 hors de 0 a 262143 : la SP5 n'en garde que les 18 bits de "
        "poids faible, soit 0 trames",
        "Attention : hysteresis 256 hors de 0 a 255 : la SP5 n'en garde que les 8 bits de poids "
        "faible, soit 0"}},
      {"SysamSP5",
       "0, 0, 0., 1, -1, 0, -1",
       {"Attention : pretrigger -1 hors de 0 a 262143 : la SP5 n'en garde que les 18 bits de "
        "poids faible, soit 262143 trames",
        "Attention : hysteresis -1 hors de 0 a 255 : la SP5 n'en garde que les 8 bits de poids "
        "faible, soit 255"}},
      {"SysamPCI",
       "0, 0, 12., 1, 300000, 0, 300",
       {"Attention : seuil 12 V hors du calibre -10 a 10 V de la voie 0 : il ne sera jamais "
        "atteint en front montant, l'acquisition attendrait sans fin" +
        dans}},
      {"SysamPCI",
       "0, 0, 10., 1, 0, 0, 0",
       {"Attention : seuil 10 V au bout du calibre -10 a 10 V de la voie 0 : le front montant n'y "
        "est vu que quand l'entree sature (seulement a saturation)" +
        dans}},
  };
  for (const cas& c : table) {
    configuration_suivie s;
    s.noter(lu(std::string("iCanOuvrir[\"") + c.unite + "\"]"), "1");
    s.noter(lu("iCanConfigEntrees[{0, 1}, {10., 1.}, {}]"), "1");
    // One expression serves both to update the configuration and to ask for the notices, so the
    // two cannot differ.
    const auto appel = lu(std::string("iCanConfigTrigger[") + c.trigger + "]");
    s.noter(appel, "1");
    // The whole list is compared: the number of notices and their order count, pretrigger before
    // hysteresis, and an empty list means that nothing may be said.
    EXPECT_EQ(avis_trigger(s.courante(), appel), c.lignes) << c.unite << " " << c.trigger;
  }
  // On the 1 V range of channel 1, 1 V is the end.
  configuration_suivie s;
  s.noter(lu("iCanOuvrir[\"SysamSP5\"]"), "1");
  // The maximum asked for is not the range itself: 0.5 V gets the range of -1 to 1 V. A threshold
  // of 1 V is therefore at its end, and not outside as it would be if the range stopped at 0.5 V.
  s.noter(lu("iCanConfigEntrees[{0, 1}, {10., 0.5}, {}]"), "1");
  const auto appel = lu("iCanConfigTrigger[0, 1, 1., 1, 0, 0, 0]");
  const auto l = avis_trigger(s.courante(), appel);
  // Exactly one notice is expected, and l[0] below needs it to exist.
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("au bout du calibre -1 a 1 V de la voie 1"), std::string::npos) << l[0];
}

}  // namespace
