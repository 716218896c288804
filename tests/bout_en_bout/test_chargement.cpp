// The loaders' check of what stands under a unit's library name, through the
// console: a copy of the driver in a folder of its own, and under SP5.dll and
// SYSAMPCI.dll files that are no library of the driver's kind, each told
// apart from a library that is missing or that fails to load for another
// reason. Natively the kind is the ELF class; with ACQUISITION_PILOTE naming
// the Windows program (under Wine), the same files before a PE loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fichiers_essai.h"
#include "session_console.h"

namespace fs = std::filesystem;
using fichiers_essai::ecrire_fichier;

namespace {

// The driver to copy, and the command that starts the copy: the native
// program, or the Windows one when ACQUISITION_PILOTE is "wine .../acquisition.exe".
struct pilote_copie {
  fs::path programme;
  std::string lanceur;  // what goes before the copy's path ("wine ")
  bool windows = false;
};

pilote_copie pilote_a_copier() {
  pilote_copie p;
  if (const auto w = session_console::pilote_windows_nomme()) {
    p.windows = true;
    p.programme = w->programme;
    p.lanceur = w->lanceur;
  } else {
    p.programme = fs::path(session_console::dossier_bin()) / "acquisition";
  }
  return p;
}

// An ELF identification: the magic, then the class byte (1: 32-bit, 2: 64-bit).
std::string elf(unsigned char classe, size_t taille) {
  std::string s = std::string(
                      "\x7f"
                      "ELF",
                      4) +
                  static_cast<char>(classe);
  s += std::string("\x01\x01", 2);
  s.resize(taille, '\0');
  return s;
}

TEST(Chargement, CeQuiNEstPasUneBibliothequeDuPiloteADitCeQuIlEst) {
  const pilote_copie p = pilote_a_copier();
  if (!fs::exists(p.programme)) GTEST_SKIP() << p.programme << " not built";
  // This process's class: the driver's, natively.
  const unsigned char notre_classe = sizeof(void*) == 8 ? 2 : 1;
  const unsigned char autre_classe = 3 - notre_classe;
  struct cas {
    const char* nom;
    std::optional<std::string> contenu;  // none: no file; "/": a folder
    bool autre_sorte;                    // said to be no library of the driver's kind
  };
  std::vector<cas> table = {
      {"absente", std::nullopt, false},
      {"vide", std::string(), true},
      {"texte", std::string("MZ: pas une bibliotheque\n"), true},
      {"quatre octets",
       std::string("\x7f"
                   "ELF",
                   4),
       true},
      {"ELF de l'autre classe", elf(autre_classe, 64), true},
      {"ELF de l'autre classe, coupe apres la classe", elf(autre_classe, 5), true},
      // The driver's own kind that still fails to load is not said to be
      // of another kind (natively; for Windows any ELF is of another kind).
      {"ELF de notre classe, illisible", elf(notre_classe, 64), p.windows},
      {"ELF de notre classe, coupe apres la classe", elf(notre_classe, 5), p.windows},
      {"PE coupe", std::string("MZ\x90\0\x03\0\0\0", 8), true},
  };
  // Our class after a magic wrong in one byte: no ELF file, so of another kind.
  for (size_t i = 0; i < 4; ++i) {
    std::string faux = elf(notre_classe, 64);
    faux[i] = static_cast<char>(faux[i] ^ 0x20);
    table.push_back({"magie fausse", faux, true});
  }
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    char modele[] = "/tmp/chargement_XXXXXX";
    ASSERT_NE(mkdtemp(modele), nullptr);
    const fs::path d = modele;
    const fs::path copie = d / p.programme.filename();
    fs::copy_file(p.programme, copie);
    for (const char* bibliotheque : {"SP5.dll", "SYSAMPCI.dll"})
      if (c.contenu) ecrire_fichier(d / bibliotheque, *c.contenu);
    session_console::options o;
    o.pilote = p.lanceur + copie.string();
    const auto r = session_console::executer(
        {"iCanOuvrir[\"SysamSP5\"]", "iCanOuvrir[\"SysamPCI\"]", "iCanFermer[]"}, o);
    const std::vector<std::string> attendu =
        c.autre_sorte
            ? std::vector<
                  std::string>{"\"Erreur : SP5.dll n'est pas une bibliotheque 32 bits\"",
                               "\"Erreur : SYSAMPCI.dll n'est pas une bibliotheque 32 bits\"", "1"}
            : std::vector<std::string>{"\"Erreur : SP5.dll introuvable\"",
                                       "\"Erreur : SYSAMPCI.dll introuvable\"", "1"};
    EXPECT_EQ(r.lignes, attendu) << r.erreurs;
    EXPECT_EQ(r.statut, 0);
    std::error_code ec;
    fs::remove_all(d, ec);
  }
}

}  // namespace
