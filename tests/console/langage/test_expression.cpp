// The console's InputForm reader and printer: what a user types is read as
// the host reads it, and what comes back is printed as the host prints it.
#include "expression.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using console::ecrire;
using console::ecrire_reel;
using console::expression;
using console::lire_expression;
using console::lire_ligne;
using console::retirer_commentaires;
using console::sorte;

namespace {

// A refusal comes back as text starting with "ERREUR " and the reader's reason, so a table row
// that does not parse shows up as a readable mismatch and the empty optional is never
// dereferenced.
std::string relu(std::string_view texte) {
  std::string erreur;
  auto e = lire_expression(texte, &erreur);
  return e ? ecrire(*e) : "ERREUR " + erreur;
}

// Reading then printing: the printed form is the host's InputForm.
TEST(Expression, LectureEtEcriture) {
  struct cas {
    const char* entree;
    const char* sortie;
  };
  // A real keeps its point, which tells it from an integer: 10. prints as 10. while 2*^3 is the
  // integer 2000. The plain layout holds for decimal exponents from -5 to 5, so 123456. stays as
  // it is and 1234567. becomes 1.234567*^6; likewise 0.00001 stays and 0.000001 becomes 1.*^-6.
  // Both kinds of zero lose a minus sign.
  const cas table[] = {
      {"12", "12"},
      {"-3", "-3"},
      {"- 3", "-3"},
      {"007", "7"},
      {"-0", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"2*^3", "2000"},
      {"1.5", "1.5"},
      {"-0.25", "-0.25"},
      {"10.", "10."},
      {".5", "0.5"},
      {"1.*^-6", "1.*^-6"},
      {"2.5*^-6", "2.5*^-6"},
      {"1.5*^3", "1500."},
      {"1.*^6", "1.*^6"},
      {"123456.", "123456."},
      {"1234567.", "1.234567*^6"},
      {"0.00001", "0.00001"},
      {"0.000001", "1.*^-6"},
      {"0.", "0."},
      {"-0.", "0."},
      {"-10.", "-10."},
      {"9.9951171875", "9.9951171875"},
      {"0.1", "0.1"},
      {"\"SysamSP5\"", "\"SysamSP5\""},
      {R"("a\"b\\c")", R"("a\"b\\c")"},
      {R"("ligne\nsuite\t")", R"("ligne\nsuite\t")"},
      {"\"\"", "\"\""},
      {"\"(* pas un commentaire *)\"", "\"(* pas un commentaire *)\""},
      {"{0, 1}", "{0, 1}"},
      {"{}", "{}"},
      {"{ {1,2} ,{} }", "{{1, 2}, {}}"},
      {"List[1, 2]", "{1, 2}"},
      {"iCanConfigEntrees[{0,1},{10.,5.},{}]", "iCanConfigEntrees[{0, 1}, {10., 5.}, {}]"},
      {"iCanFermer[ ]", "iCanFermer[]"},
      {"f[1][2, x]", "f[1][2, x]"},
      {"(1.5)", "1.5"},
      {"$Failed", "$Failed"},
      {"System`Null", "System`Null"},
      {"Set[me, $ParentLink]", "Set[me, $ParentLink]"},
  };
  for (const cas& c : table) EXPECT_EQ(relu(c.entree), c.sortie) << c.entree;
}

TEST(Expression, SortesLues) {
  EXPECT_EQ(lire_expression("10")->type, sorte::entier);
  EXPECT_EQ(lire_expression("10.")->type, sorte::reel);
  // The comparison is exact: the text must round to the same double as the C++ literal, not to a
  // neighbour.
  EXPECT_EQ(lire_expression("1.*^-6")->reel, 1e-6);
  EXPECT_EQ(lire_expression("-0.25")->reel, -0.25);
  EXPECT_EQ(lire_expression("\"x\"")->type, sorte::chaine);
  EXPECT_EQ(lire_expression("x")->type, sorte::symbole);
  // The sign has to be taken into the integer, since 9223372036854775808 alone is one past the
  // int64_t maximum and only its negative fits. Unsigned, it must give an empty optional, not a
  // wrapped value.
  EXPECT_EQ(lire_expression("-9223372036854775808")->valeur_entiere(),
            std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(lire_expression("9223372036854775808")->valeur_entiere().has_value());
  EXPECT_EQ(lire_expression("f[1]")->nom_tete(), "f");
  // The head of f[1][2] is the call f[1], not a symbol, so there is no name to return.
  EXPECT_EQ(lire_expression("f[1][2]")->nom_tete(), "");
}

// What is outside the subset is refused with a reason, never half read.
TEST(Expression, LignesRefusees) {
  // Some rows are well formed but out of range: 1.*^400 is above the largest double, 1.*^-400 is
  // below the smallest, and \400 is octal for 256, one more than a byte holds.
  const char* table[] = {
      "",        "f[",       "f[1,]",     "{1, 2",    "\"abc",     "1 +",      "x = 3",  "2 ^",
      "1.5.2",   "1e-6",     "1.*^",      "1.*^400",  "1*^-3",     "16^^FF",   "1.5`10", "f[x_]",
      "\"\\q\"", "f[1]]",    "2 * / 3",   "@",        "a;;b",      "1.*^-400", ")",      "f[[1]",
      "\"\\.\"", "\"\\.4\"", "\"\\.g0\"", "\"\\08\"", "\"\\400\"", "\"\\7\"",
  };
  for (const char* t : table) {
    // Declared inside the loop so that each row starts with no reason; one left over from the
    // previous row would let the second check pass.
    std::string erreur;
    EXPECT_FALSE(lire_expression(t, &erreur).has_value()) << t;
    EXPECT_FALSE(erreur.empty()) << t;
  }
}

// The host's operators read into its full forms, with its precedences.
TEST(Expression, OperateursEnFormeComplete) {
  struct cas {
    const char *tape, *forme;
  };
  // Subtraction and division have no form of their own: a - b adds Times[-1, b], and a / b
  // multiplies by Power[b, -1]. A minus before a number folds into it, but a power binds tighter,
  // so -2^2 negates the power instead of squaring -2. Powers group to the right, and operands side
  // by side multiply.
  const cas table[] = {
      {"1 + 2", "Plus[1, 2]"},
      {"1 - 2 + x", "Plus[1, -2, x]"},
      {"a - b", "Plus[a, Times[-1, b]]"},
      {"-x", "Times[-1, x]"},
      {"-5", "-5"},
      {"- 2.5", "-2.5"},
      {"--3", "3"},
      {"-2^2", "Times[-1, Power[2, 2]]"},
      {"2^-1", "Power[2, -1]"},
      {"2^3^2", "Power[2, Power[3, 2]]"},
      {"a / b / c", "Times[a, Power[b, -1], Power[c, -1]]"},
      {"2 Pi t", "Times[2, Pi, t]"},
      {"2Pi", "Times[2, Pi]"},
      {"5. Sign[Sin[x]]", "Times[5., Sign[Sin[x]]]"},
      {"(1 + 2) 3", "Times[Plus[1, 2], 3]"},
      {"1 + 2 * 3", "Plus[1, Times[2, 3]]"},
      {"{1, -2} {3}", "Times[{1, -2}, {3}]"},
      {"f[1 + 1, {2 x}]", "f[Plus[1, 1], {Times[2, x]}]"},
      {"1.*^-6 - 1", "Plus[1.*^-6, -1]"},
      {"-9223372036854775808", "-9223372036854775808"},
  };
  for (const cas& c : table) {
    std::string erreur;
    auto e = lire_expression(c.tape, &erreur);
    ASSERT_TRUE(e.has_value()) << c.tape << " : " << erreur;
    EXPECT_EQ(ecrire(*e), c.forme) << c.tape;
  }
  // A long chain of signs is bounded like any nesting.
  EXPECT_FALSE(lire_expression(std::string(console::profondeur_max + 5, '-') + "1").has_value());
}

TEST(Expression, ImbricationBornee) {
  // Openers and closers balance, so depth is the only thing wrong with this text.
  std::string profonde(console::profondeur_max + 5, '{');
  profonde += std::string(console::profondeur_max + 5, '}');
  std::string erreur;
  EXPECT_FALSE(lire_expression(profonde, &erreur).has_value());
  EXPECT_NE(erreur.find("imbriquee"), std::string::npos);
  std::string appels(console::profondeur_max + 5, 'f');
  appels.clear();
  // Chained calls nest through the head: f[1][1] is a call whose head is f[1]. Each added [1]
  // deepens the tree by one level although the text never has more than one bracket open.
  for (int i = 0; i < console::profondeur_max + 5; ++i) appels += "[1]";
  EXPECT_FALSE(lire_expression("f" + appels).has_value());
  // A million openers is refused as quickly, without using the stack up.
  for (const char* ouvrant : {"{", "(", "-", "f[", "1 + (", "2 ("}) {
    std::string tres_profonde;
    // Nothing gets closed, so the depth limit has to stop the reader before it can complain of a
    // missing closer; the check on the reason below depends on that order.
    for (int i = 0; i < 1000000; ++i) tres_profonde += ouvrant;
    erreur.clear();
    EXPECT_FALSE(lire_expression(tres_profonde + "1", &erreur).has_value()) << ouvrant;
    EXPECT_NE(erreur.find("imbriquee"), std::string::npos) << ouvrant;
  }
  // The other side of the limit: a hundred nested lists must still be read, which bounds how far
  // profondeur_max can be lowered.
  std::string raisonnable = std::string(100, '{') + std::string(100, '}');
  EXPECT_TRUE(lire_expression(raisonnable).has_value());
}

TEST(Expression, LignesEtPointsVirgules) {
  auto l = lire_ligne("iCanFermer[]");
  ASSERT_EQ(l.expressions.size(), 1u);
  EXPECT_FALSE(l.point_virgule_final);

  l = lire_ligne("iCanFermer[] ;  ");
  // A final semicolon only sets the flag; it adds no empty expression to the list, even with
  // blanks after it.
  ASSERT_EQ(l.expressions.size(), 1u);
  EXPECT_TRUE(l.point_virgule_final);

  l = lire_ligne("a; b[1];c");
  ASSERT_EQ(l.expressions.size(), 3u);
  EXPECT_EQ(ecrire(l.expressions[1]), "b[1]");
  EXPECT_FALSE(l.point_virgule_final);

  // A blank line gives neither expressions nor an error, whereas the lone semicolon at the end of
  // this test is an error.
  l = lire_ligne("   ");
  EXPECT_TRUE(l.expressions.empty());
  EXPECT_TRUE(l.erreur.empty());

  // One unreadable part empties the whole result. The a before the semicolon reads well by itself,
  // but returning it would let a caller run half of what was typed.
  l = lire_ligne("a; b c ]");
  EXPECT_TRUE(l.expressions.empty());
  EXPECT_FALSE(l.erreur.empty());

  l = lire_ligne(";");
  EXPECT_FALSE(l.erreur.empty());
}

TEST(Expression, Commentaires) {
  // The comment depth, carried from one call to the next; 0 means outside any comment. Each
  // comment leaves one space behind, so the first case ends in two blanks and words on either side
  // of a comment cannot run together.
  int p = 0;
  EXPECT_EQ(retirer_commentaires("f[1] (* note *)", p), "f[1]  ");
  EXPECT_EQ(p, 0);
  // Comments nest: the first *) closes only the inner one, and text resumes after the second.
  EXPECT_EQ(retirer_commentaires("(* a (* b *) c *)x", p), " x");
  EXPECT_EQ(retirer_commentaires("\"(*\" (* c *)", p), "\"(*\"  ");
  // The escaped quote does not end the string; if it did, the (* after it would open a comment.
  EXPECT_EQ(retirer_commentaires(R"("\"(*" y)", p), R"("\"(*" y)");
  // A comment left open goes on over the next lines.
  EXPECT_EQ(retirer_commentaires("x (* debut", p), "x  ");
  EXPECT_EQ(p, 1);
  // A quote inside a comment opens no string, otherwise the *) of the next line would be taken as
  // text and the comment would never close.
  EXPECT_EQ(retirer_commentaires("milieu \" ", p), " ");
  EXPECT_EQ(retirer_commentaires("fin *) y", p), "  y");
  EXPECT_EQ(p, 0);
}

TEST(Expression, ReelsDansLesDeuxFormes) {
  struct cas {
    double v;
    const char* texte;
  };
  // Both limits of the plain layout are tried from each side: 999999 against 1e6, and 1e-5 against
  // 1e-6. 0.1 + 0.2 needs 17 digits to be told from 0.3, while 5e-324, the smallest double above
  // zero, needs just one.
  const cas table[] = {
      {0.5, "0.5"},
      {10, "10."},
      {-1.2, "-1.2"},
      {1e-6, "1.*^-6"},
      {1e-5, "0.00001"},
      {999999, "999999."},
      {1e6, "1.*^6"},
      {-2.5e-6, "-2.5*^-6"},
      {1e300, "1.*^300"},
      {5e-324, "5.*^-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157*^308"},
      {std::nan(""), "Indeterminate"},
      {-std::numeric_limits<double>::infinity(), "DirectedInfinity[-1]"},
  };
  for (const cas& c : table) EXPECT_EQ(ecrire_reel(c.v), c.texte) << c.v;
}

// Whatever double is printed reads back to itself, and no shorter form does.
TEST(Expression, ReelsRelusALIdentique) {
  // The fixed seed repeats the same doubles on each run, so a failure can be reproduced. Random
  // bit patterns reach every range of exponents, which a uniform draw of values would not.
  std::mt19937_64 alea(12345);
  for (int i = 0; i < 20000; ++i) {
    double v = std::bit_cast<double>(alea());
    // NaN and the infinities print as symbolic forms, and -0. prints without its sign, so these
    // could not come back bit for bit.
    if (!std::isfinite(v) || v == 0.0) continue;
    std::string t = ecrire_reel(v);
    auto e = lire_expression(t);
    ASSERT_TRUE(e.has_value()) << t;
    ASSERT_EQ(e->type, sorte::reel) << t;
    ASSERT_EQ(std::bit_cast<uint64_t>(e->reel), std::bit_cast<uint64_t>(v)) << t;
    ASSERT_NE(t.find('.'), std::string::npos) << t;
  }
}

// The printer takes shortcuts (std::to_chars' own fixed form where it is
// the host's); it must print exactly what the plain layout of the shortest
// scientific digits gives, for reals of every size and the usual volts.
std::string disposition_de_reference(double v) {
  char t[64];
  // With no precision given, to_chars writes the fewest digits that read back to the same double:
  // 12.5 gives 1.25e+01. The sign is left out here and put back below, so the text starts with a
  // digit.
  char* fin = std::to_chars(t, t + sizeof t, std::fabs(v), std::chars_format::scientific).ptr;
  std::string s(t, fin);
  const size_t e = s.find('e');
  std::string chiffres;
  for (char c : s.substr(0, e))
    if (c != '.') chiffres += c;
  // stoi takes the explicit sign, so "+01" gives 1 and "-06" gives -6.
  const int x = std::stoi(s.substr(e + 1));
  std::string r = v < 0 ? "-" : "";
  if (x < -5 || x >= 6)
    return r + chiffres[0] + "." + chiffres.substr(1) + "*^" + std::to_string(x);
  // For 0.0025 the digits are 25 and x is -3, which puts two zeros after the point.
  if (x < 0) return r + "0." + std::string(static_cast<size_t>(-x - 1), '0') + chiffres;
  // Digits before the point: x = 1 gives 2, so 125 is laid out as 12.5. When there are too few
  // digits, zeros fill the gap: 1 with x = 3 becomes 1000. with its point.
  const size_t avant = static_cast<size_t>(x) + 1;
  if (chiffres.size() <= avant)
    return r + chiffres + std::string(avant - chiffres.size(), '0') + ".";
  return r + chiffres.substr(0, avant) + "." + chiffres.substr(avant);
}

TEST(Expression, ReelsCommeLaDispositionDeReference) {
  std::mt19937_64 alea(777);
  std::vector<double> valeurs;
  for (int i = 0; i < 20000; ++i) {
    double v = std::bit_cast<double>(alea());
    if (std::isfinite(v) && v != 0.0) valeurs.push_back(v);
  }
  for (int d = -8; d <= 8; ++d)
    for (int i = 0; i < 2000; ++i) {
      const double base = std::pow(10.0, d);
      valeurs.push_back(base * static_cast<double>(alea() % 100000) / 1000.0);
      valeurs.push_back(-base * static_cast<double>(alea() % 10));
      // The double just under a power of ten has the lower exponent. At d = 6 it must still print
      // plainly, as 999999.9999999999, while 1e6 itself goes to the scientific form.
      valeurs.push_back(std::nextafter(base, 0.0));
      valeurs.push_back(base);
    }
  // Codes centred on 2048 and scaled to four ranges: at 10, code 0 gives -10 and code 2049 gives
  // 0.0048828125.
  for (int code = 0; code < 4096; ++code)
    for (double f : {10.0, 5.0, 1.0, 0.2}) valeurs.push_back((code - 2048) / 2048.0 * f);
  for (double v : valeurs) {
    if (v == 0.0) continue;
    // A failure reports the bits of the value, because a double streamed by default shows six
    // digits and would not identify it.
    ASSERT_EQ(ecrire_reel(v), disposition_de_reference(v)) << std::bit_cast<uint64_t>(v);
  }
}

TEST(Expression, ChainesDeControle) {
  EXPECT_EQ(console::ecrire_chaine(std::string("a\x01z\x7f", 4)), "\"a\\.01z\\.7f\"");
  // Bytes from 0x80 up pass through unescaped, so UTF-8 text stays readable.
  EXPECT_EQ(console::ecrire_chaine("d\xc3\xa9j\xc3\xa0"), "\"d\xc3\xa9j\xc3\xa0\"");
}

// Every escape a reply is printed with reads back: each byte value alone
// and all 256 in one string come back identical, and the reader's own
// forms \.xx (either case) and \ooo give the byte they name.
TEST(Expression, ChainesReluesALIdentique) {
  std::string toutes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) {
    const std::string un(1, static_cast<char>(b));
    toutes += un;
    const std::string imprime = console::ecrire_chaine(un);
    auto e = lire_expression(imprime);
    ASSERT_TRUE(e.has_value()) << imprime;
    ASSERT_EQ(e->type, sorte::chaine);
    EXPECT_EQ(e->texte, un) << imprime;
  }
  auto e = lire_expression(console::ecrire_chaine(toutes));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->texte, toutes);
  struct cas {
    const char* texte;
    std::string octets;
  };
  // The first two rows give a length because the zero byte would otherwise cut the string short: 9
  // is the eight characters of SysamSP5 plus the zero. \101 is octal for 65, the letter A, and
  // \377 is 255, the largest byte.
  const cas table[] = {
      {R"("SysamSP5\000")", std::string("SysamSP5\0", 9)},
      {R"("a\.00b")", std::string("a\0b", 3)},
      {R"("\.7F\.7f\.ff")", "\x7f\x7f\xff"},
      {R"("\101\377")", "A\xff"},
      {R"("\.0a\.09\.0d")", "\n\t\r"},
  };
  for (const cas& c : table) {
    auto r = lire_expression(c.texte);
    ASSERT_TRUE(r.has_value()) << c.texte;
    EXPECT_EQ(r->texte, c.octets) << c.texte;
  }
}

TEST(Expression, Egalite) {
  // Spacing leaves no trace in the value, but the kind counts: 1 differs from 1. and the string
  // "x" from the symbol x.
  EXPECT_EQ(*lire_expression("f[1, {2.}]"), *lire_expression("f[1,{2.}]"));
  EXPECT_NE(*lire_expression("f[1]"), *lire_expression("f[1.]"));
  EXPECT_NE(*lire_expression("\"x\""), *lire_expression("x"));
}

}  // namespace

namespace {

TEST(Expression, PartiesEtIntervalles) {
  struct cas {
    const char *tape, *forme;
  };
  // A span with no start begins at 1 and one with no end runs to All. Part binds tighter than the
  // product, so 2 x[[i + 1]] takes the part first, and a second [[ ]] wraps the result of the
  // first.
  const cas table[] = {
      {"x[[1]]", "Part[x, 1]"},
      {"x[[1, -2]]", "Part[x, 1, -2]"},
      {"x[[All, 2]]", "Part[x, All, 2]"},
      {"x[[2 ;; 3]]", "Part[x, Span[2, 3]]"},
      {"x[[;; 3]]", "Part[x, Span[1, 3]]"},
      {"x[[2 ;;]]", "Part[x, Span[2, All]]"},
      {"x[[;;]]", "Part[x, Span[1, All]]"},
      {"x[[1 ;; -1 ;; 2, 1]]", "Part[x, Span[1, -1, 2], 1]"},
      {"x[[1]][[2]]", "Part[Part[x, 1], 2]"},
      {"f[1][[2]]", "Part[f[1], 2]"},
      {"2 x[[i + 1]]", "Times[2, Part[x, Plus[i, 1]]]"},
      {"f[[1]]", "Part[f, 1]"},
  };
  for (const cas& c : table) {
    std::string erreur;
    auto e = lire_expression(c.tape, &erreur);
    ASSERT_TRUE(e.has_value()) << c.tape << " : " << erreur;
    EXPECT_EQ(ecrire(*e), c.forme) << c.tape;
  }
  for (const char* t : {"x[[1]", "x[[1, ]]", "x[[]]", "x[[1 ;; ;; ;;]]"}) {
    std::string erreur;
    EXPECT_FALSE(lire_expression(t, &erreur).has_value()) << t;
    EXPECT_FALSE(erreur.empty()) << t;
  }
}

// Lists of machine numbers are packed as they are read; they print, compare
// and unpack as the lists they are.
TEST(Expression, ListesTassees) {
  struct cas {
    const char* tape;
    bool tasse;
  };
  // Integers and reals may mix, but an empty or ragged list stays unpacked. So does one whose
  // numbers would not survive: 9007199254740993 is 2^53 + 1, which no double holds, so storing it
  // beside 0.5 would change it.
  const cas table[] = {
      {"{1., 2.5}", true},       {"{1, -2}", true},          {"{0, 1.5}", true},
      {"{{1, 2}, {3, 4}}", true}, {"{{1., 2}, {3, 4.}}", true}, {"{}", false},
      {"{1, x}", false},         {"{{1}, {2, 3}}", false},   {"{1, 99999999999999999999}", false},
      {"{9007199254740993, 0.5}", false},
  };
  for (const cas& c : table) {
    auto e = lire_expression(c.tape);
    ASSERT_TRUE(e.has_value()) << c.tape;
    EXPECT_EQ(e->est_tableau(), c.tasse) << c.tape;
    EXPECT_EQ(ecrire(*e), ecrire(*lire_expression(ecrire(*e)))) << c.tape;
  }
  auto m = *lire_expression("{{1., 2}, {3, 4.}}");
  // Each element keeps its kind through packing: the 2 stored among reals still prints without a
  // point.
  EXPECT_EQ(ecrire(m), "{{1., 2}, {3, 4.}}");
  ASSERT_EQ(m.arguments().size(), 2u);
  EXPECT_EQ(ecrire(m.arguments()[1]), "{3, 4.}");
  EXPECT_EQ(m.arguments()[1].arguments()[0].type, sorte::entier);
  EXPECT_EQ(m.arguments()[1].arguments()[1].type, sorte::reel);
  // Packed or not, the same list.
  auto arbre = expression::appel(expression::symbole("List"),
                                 {expression::nombre_reel(1.), expression::entier(2)});
  // Built by hand, this list stays a plain tree, so the next checks compare the two storage forms
  // with each other.
  EXPECT_FALSE(arbre.est_tableau());
  EXPECT_TRUE(arbre == *lire_expression("{1., 2}"));
  EXPECT_FALSE(arbre == *lire_expression("{1., 2.}"));
  EXPECT_EQ(profondeur(m), 2);
}

TEST(Expression, MatriceSansTexte) {
  std::string erreur;
  auto m = matrice_de(*lire_expression("{{1., 2}, {3, 4.5}}"), &erreur);
  ASSERT_TRUE(m.has_value()) << erreur;
  EXPECT_EQ(m->lignes, 2u);
  EXPECT_EQ(m->colonnes, 2u);
  EXPECT_EQ((std::vector<double>(m->valeurs.begin(), m->valeurs.end())),
            (std::vector<double>{1, 2, 3, 4.5}));
  EXPECT_EQ((*m)(1, 1), 4.5);
  // A flat list is taken as a single row, not as a column.
  auto ligne = matrice_de(*lire_expression("{-1.25, 2}"));
  ASSERT_TRUE(ligne.has_value());
  EXPECT_EQ(ligne->lignes, 1u);
  EXPECT_EQ(ligne->ligne(0)[1], 2.0);
  // The view holds the block: it outlives the value it came from.
  std::optional<console::vue_matrice> tenue;
  {
    auto e = *lire_expression("{{5., 6.}}");
    tenue = matrice_de(e);
    EXPECT_EQ(tenue->valeurs.data(), e.tableau->reels.data());  // no copy
  }
  EXPECT_EQ((*tenue)(0, 1), 6.);
  // An empty list is accepted as a matrix with no rows, unlike the shapes refused below.
  EXPECT_EQ(matrice_de(*lire_expression("{}"))->lignes, 0u);
  for (const char* refuse : {"3", "{x, 1}", "{{1, 2}, {3}}", "{{1}, 2}", "f[1]"}) {
    erreur.clear();
    EXPECT_FALSE(matrice_de(*lire_expression(refuse), &erreur).has_value()) << refuse;
    EXPECT_FALSE(erreur.empty()) << refuse;
  }
}

}  // namespace
