// What only a user without rights sees, through the console: Exporter before
// a folder it may not write or enter and a file made read-only, refused with
// the reason and left as they were; its own writable file replaced. Run as
// `nobody` when the tests run as root (sans_droits), with the console and
// its driver started by that user (always the native driver: what is
// looked at is the console's write rule, and Wine's prefix is root's).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fichiers_essai.h"
#include "sans_droits.h"
#include "session_console.h"

namespace fs = std::filesystem;
using fichiers_essai::ecrire_fichier;
using fichiers_essai::lire_fichier;

namespace {

TEST(DroitsConsole, ExporterDevantCeQuiNePeutEtreEcrit) {
  if (!sans_droits::ici()) return;
  char modele[] = "/tmp/console_droitsXXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const fs::path d = modele;
  fs::create_directory(d / "ro");
  fs::create_directory(d / "ferme");
  ecrire_fichier(d / "protege.csv", "garde\n");
  ecrire_fichier(d / "ro/libre.csv", "garde\n");
  ecrire_fichier(d / "sien.csv", "ancien\n");
  fs::create_symlink("protege.csv", d / "vers_protege.csv");
  fs::permissions(d / "protege.csv", fs::perms(0444));
  fs::permissions(d / "sien.csv", fs::perms(0640));
  fs::permissions(d / "ro", fs::perms(0555));
  fs::permissions(d / "ferme", fs::perms(0600));
  struct cas {
    std::string nom;
    std::string reponse;
  };
  const std::string D = d.string() + "/";
  auto refus = [&](const std::string& nom, const std::string& raison) {
    return "\"Erreur : impossible d'ecrire " + D + nom + " : " + raison + "\"";
  };
  const std::vector<cas> table = {
      {"ro/f.csv", refus("ro/f.csv", "permission refusee")},
      {"ro/libre.csv", refus("ro/libre.csv", "permission refusee")},
      {"protege.csv", refus("protege.csv", "permission refusee (fichier protege en ecriture)")},
      {"vers_protege.csv",
       refus("vers_protege.csv", "permission refusee (fichier protege en ecriture)")},
      {"ferme/f.csv", refus("ferme/f.csv", "permission refusee")},
      {"sien.csv", "\"" + D + "sien.csv\""},
  };
  std::vector<std::string> lignes = {"x = {{1, 2}, {3, 4}}"};
  for (const cas& c : table) lignes.push_back("Exporter[\"" + D + c.nom + "\", x]");
  const auto r =
      session_console::executer(lignes, {.environnement = {"SP5_SIMULATION=rythme=immediat"},
                                         .pilote = session_console::dossier_bin() + "/acquisition",
                                         .arguments = {},
                                         .delai_s = 60,
                                         .console = {}});
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  ASSERT_EQ(r.lignes.size(), lignes.size()) << r.erreurs;
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(r.lignes[i + 1], table[i].reponse);
  EXPECT_EQ(lire_fichier(d / "protege.csv"), "garde\n");
  EXPECT_EQ(lire_fichier(d / "ro/libre.csv"), "garde\n");
  EXPECT_EQ(lire_fichier(d / "sien.csv"), "ligne 1,ligne 2\n1,3\n2,4\n");
  EXPECT_EQ(fs::status(d / "sien.csv").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(d / "ro"), fs::directory_iterator()), 1);
  fs::permissions(d / "ferme", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(d / "ferme"));
  fs::permissions(d / "ro", fs::perms::owner_all);
  std::error_code ec;
  fs::remove_all(d, ec);
}

}  // namespace
