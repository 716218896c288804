// The lines of a session file as text, whatever wrote it: UTF-8 with or
// without a byte order mark, UTF-16 with its mark, LF or CRLF; and a whole
// session read from a UTF-16 file with CRLF, as Notepad saves it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lignes_flux.h"
#include "session_console.h"

namespace {

using lignes = std::vector<std::string>;

lignes lire(const std::string& octets, size_t longueur_max = 1000, int* coupees = nullptr) {
  std::FILE* f = std::tmpfile();
  std::fwrite(octets.data(), 1, octets.size(), f);
  std::rewind(f);
  console::systeme::lignes_flux l(f, longueur_max);
  lignes r;
  bool trop_longue = false;
  while (auto x = l.ligne(&trop_longue)) {
    r.push_back(*x);
    if (trop_longue && coupees) ++*coupees;
  }
  std::fclose(f);
  return r;
}

// UTF-16 of a text given in UTF-8 (ASCII, é, and one pair for U+1F600).
std::string utf16(const std::u16string& s, bool petit_boutiste, bool marque = true) {
  std::string o;
  auto mettre = [&](char16_t u) {
    const char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
    if (petit_boutiste) {
      o += a;
      o += b;
    } else {
      o += b;
      o += a;
    }
  };
  if (marque) mettre(0xFEFF);
  for (char16_t u : s) mettre(u);
  return o;
}

TEST(LignesFlux, MarquesEtFinsDeLigne) {
  struct cas {
    const char* nom;
    std::string octets;
    lignes attendues;
  };
  const cas table[] = {
      {"utf8", "a = 1\nb\n", {"a = 1", "b"}},
      {"utf8 sans fin", "a\nb", {"a", "b"}},
      {"utf8 crlf", "a\r\nb\r\n", {"a", "b"}},
      {"utf8 crlf, le dernier sans lf", "a\r\nb\r", {"a", "b"}},
      {"utf8 bom",
       "\xEF\xBB\xBFiCanOuvrir[\"SysamSP5\"]\r\n\xC3\xA9",
       {"iCanOuvrir[\"SysamSP5\"]", "\xC3\xA9"}},
      {"bom seul", "\xEF\xBB\xBF", {}},
      {"vide", "", {}},
      {"debut de bom seulement",
       "\xEF\xBB"
       "a\n",
       {"\xEF\xBB"
        "a"}},
      {"un octet 0xEF", "\xEF", {"\xEF"}},
      {"ff sans fe",
       "\xFF"
       "a\n",
       {"\xFF"
        "a"}},
      {"utf16le crlf", utf16(u"x = 2\r\n\u00e9t\u00e9\r\n", true), {"x = 2", "\xC3\xA9t\xC3\xA9"}},
      {"utf16be", utf16(u"a\nb", false), {"a", "b"}},
      {"utf16be crlf, le dernier sans lf", utf16(u"a\r\nb\r", false), {"a", "b"}},
      {"utf16 paire", utf16(u"\U0001F600\n", true), {"\xF0\x9F\x98\x80"}},
      {"utf16 haute seule puis fin de ligne",
       utf16(std::u16string{0xD83D, u'\n', u'a'}, true),
       {"\xEF\xBF\xBD", "a"}},
      {"utf16 basse seule",
       utf16(std::u16string{0xDE00, u'b'}, true),
       {"\xEF\xBF\xBD"
        "b"}},
      {"utf16 octet impair a la fin", utf16(u"a", true) + "x", {"a\xEF\xBF\xBD"}},
      {"utf16 sans marque est lu en octets", utf16(u"a", true, false), {std::string("a\0", 2)}},
  };
  for (const cas& c : table) EXPECT_EQ(lire(c.octets), c.attendues) << c.nom;
}

TEST(LignesFlux, LigneTropLongueCoupeeEtLueJusquASaFin) {
  int coupees = 0;
  EXPECT_EQ(lire("abcdef\ngh\n", 3, &coupees), (lignes{"abc", "gh"}));
  EXPECT_EQ(coupees, 1);
  coupees = 0;
  EXPECT_EQ(lire(utf16(u"abcdef\ngh\n", true), 3, &coupees), (lignes{"abc", "gh"}));
  EXPECT_EQ(coupees, 1);
}

// A session saved by Notepad in UTF-16 with CRLF, and one in UTF-8 with a
// mark: the console reads both as the same text.
TEST(LignesFlux, SessionEnregistreeParLeBlocNotes) {
  const auto dossier = std::filesystem::temp_directory_path();
  const std::string session = "iCanOuvrir[\"SysamSP5\"]\r\nx = 2 + 3\r\nx\r\n";
  const std::string fichiers[] = {utf16(u"iCanOuvrir[\"SysamSP5\"]\r\nx = 2 + 3\r\nx\r\n", true),
                                  "\xEF\xBB\xBF" + session};
  int i = 0;
  for (const std::string& octets : fichiers) {
    const auto chemin =
        dossier / ("lignes_flux_" + std::to_string(getpid()) + "_" + std::to_string(i++) + ".m");
    std::ofstream(chemin, std::ios::binary) << octets;
    session_console::options o;
    o.environnement = {"SP5_SIMULATION=rythme=immediat"};
    o.arguments = {chemin.string()};
    auto r = session_console::executer({}, o);
    std::filesystem::remove(chemin);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.lignes, (lignes{"1", "5", "5"})) << r.erreurs;
    EXPECT_EQ(r.erreurs.find("caractere inattendu"), std::string::npos) << r.erreurs;
  }
}

}  // namespace
