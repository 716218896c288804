// Matching calls against the installed patterns as the host does it: the
// head of each argument must be the one the pattern names (an Integer is not
// a Real), and a call that matches becomes CallPacket[n, template].
#include "motifs.h"

#include <gtest/gtest.h>

#include "lien.h"

using console::apparier;
using console::definition;
using console::ecrire;
using console::expression;
using console::lire_definition;
using console::lire_expression;
using console::lire_motif;

namespace {

// The nineteen definitions, from the driver's own table.
std::vector<definition> les_dix_neuf() {
  std::vector<definition> d;
  // The index is both the row in the driver's table and the number given to the definition, so the
  // packet numbers expected further down follow the order of that table: iCanFermer is row 1 and
  // gives CallPacket[1, {}].
  for (int n = 0; n < NB_FONCTIONS; ++n) {
    const char* motif = table_fonctions[n].motif;
    auto def = lire_definition(expression::appel(
        "DefineExternal", {expression::chaine(motif),
                           expression::chaine(table_fonctions[n].gabarit), expression::entier(n)}));
    EXPECT_TRUE(def.has_value());
    EXPECT_EQ(def->erreur, "") << motif;
    d.push_back(*def);
  }
  return d;
}

// Unreadable text gives ILLISIBLE, kept apart from NON so that a mistyped call in a table row
// cannot pass for one that no definition accepts.
std::string envoye(const std::vector<definition>& d, const char* appel) {
  auto e = lire_expression(appel);
  if (!e) return "ILLISIBLE";
  auto paquet = apparier(d, *e);
  return paquet ? ecrire(*paquet) : "NON";
}

TEST(Motifs, LesDixNeufFonctions) {
  const auto d = les_dix_neuf();
  struct cas {
    const char* appel;
    const char* paquet;  // "NON": left unevaluated, nothing sent
  };
  // Both the number of arguments and the head of each one decide. A list is checked only for being
  // a list, so {"x"} is accepted as readily as {10.}, and an integer too large for 64 bits is
  // still an Integer. Names are case sensitive, and iCanFermer without brackets is a symbol, not a
  // call.
  const cas table[] = {
      {"iCanOuvrir[\"SysamSP5\"]", "CallPacket[0, {\"SysamSP5\"}]"},
      {"iCanOuvrir[SysamSP5]", "NON"},
      {"iCanOuvrir[]", "NON"},
      {"iCanOuvrir[\"a\", \"b\"]", "NON"},
      {"iCanFermer[]", "CallPacket[1, {}]"},
      {"iCanFermer[1]", "NON"},
      {"iCanConfigEntrees[{0, 1}, {10., 5.}, {}]", "CallPacket[2, {{0, 1}, {10., 5.}, {}}]"},
      {"iCanConfigEntrees[{0}, {\"x\"}, {}]", "CallPacket[2, {{0}, {\"x\"}, {}}]"},
      {"iCanConfigEntrees[List[0], {10}, {}]", "CallPacket[2, {{0}, {10}, {}}]"},
      {"iCanConfigEntrees[{0}, 10., {}]", "NON"},
      {"iCanConfigEntrees[{0}, {10.}]", "NON"},
      {"iCanConfigTrigger[0, 0, 0.5, 1, 0, 0, 0]", "CallPacket[3, {0, 0, 0.5, 1, 0, 0, 0}]"},
      {"iCanConfigTrigger[0, 0, 0, 1, 0, 0, 0]", "NON"},
      {"iCanConfigTrigger[0, 0, 0.5, 1, 0, 0]", "NON"},
      // 10 is an Integer, not a Real: the host leaves this one alone.
      {"iCanConfigEchantillon[10, 1000]", "NON"},
      {"iCanConfigEchantillon[10., 1000]", "CallPacket[4, {10., 1000}]"},
      {"iCanConfigEchantillon[1.*^-6, 1000.]", "NON"},
      {"iCanAcquerir[]", "CallPacket[5, {}]"},
      {"iCanLancer[]", "CallPacket[6, {}]"},
      {"iCanAcquerirAvecSorties[{0.}, {}]", "CallPacket[7, {{0.}, {}}]"},
      {"iCanLancerAvecSorties[{}, {1., 2.}]", "CallPacket[8, {{}, {1., 2.}}]"},
      {"CanEntrees[]", "CallPacket[9, {}]"},
      {"CanTemps[]", "CallPacket[10, {}]"},
      {"CanPaquet[1]", "CallPacket[11, {1}]"},
      {"CanPaquet[-5]", "CallPacket[11, {-5}]"},
      {"CanPaquet[1.]", "NON"},
      {"CanPaquet[99999999999999999999]", "CallPacket[11, {99999999999999999999}]"},
      {"iCanConfigSortie[1, 10., {0., 1.}, 0]", "CallPacket[12, {1, 10., {0., 1.}, 0}]"},
      {"iCanDeclencherSorties[1, 0]", "CallPacket[13, {1, 0}]"},
      {"iCanStopperSorties[1, 1]", "CallPacket[14, {1, 1}]"},
      {"iCanActiverLecture[{0, 1}, 0]", "CallPacket[15, {{0, 1}, 0}]"},
      {"iCanLire[]", "CallPacket[16, {}]"},
      {"iCanDesactiverLecture[]", "CallPacket[17, {}]"},
      {"iCanEcrire[1, 2.5, 2, -2.5]", "CallPacket[18, {1, 2.5, 2, -2.5}]"},
      {"iCanEcrire[1, 2, 2, -2.5]", "NON"},
      {"icanfermer[]", "NON"},
      {"Inconnue[1]", "NON"},
      {"iCanFermer", "NON"},
      {"\"iCanFermer[]\"", "NON"},
  };
  for (const cas& c : table) EXPECT_EQ(envoye(d, c.appel), c.paquet) << c.appel;
}

// Patterns beyond the nineteen, as a driver could install them.
TEST(Motifs, AutresFormes) {
  struct cas {
    const char* motif;
    const char* modele;
    const char* appel;
    const char* paquet;
  };
  // One underscore takes exactly one argument, two take one or more, three also accept none. A
  // sequence is spliced into the template: with x as 1, 2 and y as 3., {y, {x}} becomes {3., {1,
  // 2}}. A name used twice must get equal values, and an underscore within a quoted string is
  // plain text.
  const cas table[] = {
      {"f[x_]", "{x}", "f[g[1]]", "CallPacket[7, {g[1]}]"},
      {"f[_Integer]", "{}", "f[3]", "CallPacket[7, {}]"},
      {"f[x_Symbol]", "{x}", "f[abc]", "CallPacket[7, {abc}]"},
      {"f[x_g]", "{x}", "f[g[1]]", "CallPacket[7, {g[1]}]"},
      {"f[x_g]", "{x}", "f[h[1]]", "NON"},
      {"f[x_, x_]", "{x}", "f[1, 1]", "CallPacket[7, {1}]"},
      {"f[x_, x_]", "{x}", "f[1, 2]", "NON"},
      {"f[a_, b_]", "{b, a, b}", "f[1, 2]", "CallPacket[7, {2, 1, 2}]"},
      {"f[x__Integer]", "{x}", "f[1, 2, 3]", "CallPacket[7, {1, 2, 3}]"},
      {"f[x__Integer]", "{x}", "f[]", "NON"},
      {"f[x__Integer]", "{x}", "f[1, 2.]", "NON"},
      {"f[x___]", "{x}", "f[]", "CallPacket[7, {}]"},
      {"f[x__, y_Real]", "{y, {x}}", "f[1, 2, 3.]", "CallPacket[7, {3., {1, 2}}]"},
      {"f[0, x_]", "{x}", "f[0, 5]", "CallPacket[7, {5}]"},
      {"f[0, x_]", "{x}", "f[1, 5]", "NON"},
      {"f[\"a_b\", x_]", "{x}", "f[\"a_b\", 5]", "CallPacket[7, {5}]"},
      {"f[ a_Integer , b_Real ]", "{a,b}", "f[1, 2.]", "CallPacket[7, {1, 2.}]"},
  };
  for (const cas& c : table) {
    definition d = lire_motif(c.motif, c.modele);
    // lire_motif gets only the pattern and the template, so the number is set by hand; it comes
    // back as the first argument of each packet.
    d.numero = expression::entier(7);
    // Checked before matching, because a definition that was not understood matches nothing and
    // the rows expecting NON would pass for the wrong reason.
    ASSERT_EQ(d.erreur, "") << c.motif;
    auto e = lire_expression(c.appel);
    ASSERT_TRUE(e.has_value()) << c.appel;
    auto paquet = apparier(d, *e);
    EXPECT_EQ(paquet ? ecrire(*paquet) : "NON", c.paquet) << c.motif << " " << c.appel;
  }
}

// What the console cannot understand is said, and such a definition matches
// nothing rather than something wrong.
TEST(Motifs, DefinitionsIncomprises) {
  const char* const motifs[][2] = {
      {"f[x_?NumberQ]", "{x}"},
      {"f[x_Integer /; x > 0]", "{x}"},
      {"f", "{}"},
      {"f[x_", "{x}"},
      {"f[x_]", "{x"},
      {"f[x____]", "{x}"},
      {"[x_]", "{x}"},
  };
  for (const auto& [motif, modele] : motifs) {
    definition d = lire_motif(motif, modele);
    EXPECT_NE(d.erreur, "") << motif;
    // Ignoring the part that was not understood would make some of these match: f[x_?NumberQ] cut
    // down to f[x_] would accept f[1].
    EXPECT_FALSE(apparier(d, *lire_expression("f[1]")).has_value()) << motif;
  }
  // Failure takes two forms. Three arguments with one of the wrong kind give a definition that
  // carries its reason, while a DefineExternal with two arguments, or another expression such as
  // End, gives no definition.
  auto d = lire_definition(*lire_expression("DefineExternal[1, \"{}\", 0]"));
  ASSERT_TRUE(d.has_value());
  EXPECT_NE(d->erreur, "");
  EXPECT_FALSE(lire_definition(*lire_expression("DefineExternal[\"f[]\", \"{}\"]")).has_value());
  EXPECT_FALSE(lire_definition(*lire_expression("End")).has_value());
}

TEST(Motifs, PremiereDefinitionQuiConvient) {
  // Both patterns fit f[1], so the order of the vector decides and the first wins. f[1.] fails the
  // Integer test and falls through to the second.
  std::vector<definition> d{lire_motif("f[x_Integer]", "{x}"), lire_motif("f[x_]", "{x}")};
  d[0].numero = expression::entier(1);
  d[1].numero = expression::entier(2);
  EXPECT_EQ(envoye(d, "f[1]"), "CallPacket[1, {1}]");
  EXPECT_EQ(envoye(d, "f[1.]"), "CallPacket[2, {1.}]");
}

}  // namespace
