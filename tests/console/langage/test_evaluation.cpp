// The console's evaluation of what a lab writes to build values, against
// the host's own results and types: an Integer stays an Integer, a Real
// makes the result Real, an exact value that is neither stays exact (and a
// pattern wanting a Real then leaves the call unevaluated, as the host
// does); whatever cannot be evaluated stays as typed with one line saying
// why; sizes and steps bounded.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "evaluation.h"
#include "expression.h"

using namespace console;

namespace {

resultat_calcul calcule(const std::string& texte,
                        const std::map<std::string, std::string>& gardees = {},
                        const bornes_calcul& bornes = {}) {
  std::string erreur;
  auto e = lire_expression(texte, &erreur);
  EXPECT_TRUE(e.has_value()) << texte << " : " << erreur;
  if (!e) return {};
  return calculer(
      *e,
      [&](const std::string& nom) -> std::optional<expression> {
        auto g = gardees.find(nom);
        if (g == gardees.end()) return std::nullopt;
        return lire_expression(g->second);
      },
      bornes);
}

TEST(Evaluation, ResultatsEtTypesDeLHote) {
  struct cas {
    const char *tape, *valeur;
  };
  const cas table[] = {
      // Integers stay Integers; a Real anywhere makes the result Real.
      {"1 + 2", "3"},
      {"2 3 - 7", "-1"},
      {"2^10", "1024"},
      {"-2^2", "-4"},
      {"1 + 2.", "3."},
      {"10 / 4", "Rational[5, 2]"},
      {"10 / 5", "2"},
      {"10. / 4", "2.5"},
      {"2^-2", "Rational[1, 4]"},
      {"0 2.5", "0"},  // an exact 0 times a Real is the Integer 0
      {"0. 5", "0."},
      // Pi and the functions: exact where the host is exact.
      {"Pi", "Pi"},
      {"2 Pi", "Times[2, Pi]"},
      {"Pi + Pi", "Times[2, Pi]"},
      {"Pi - Pi", "0"},
      {"2. Pi", "6.283185307179586"},
      {"N[Pi]", "3.141592653589793"},
      {"Sin[0]", "0"},
      {"Sin[Pi/2]", "1"},
      {"Sin[Pi/6]", "Rational[1, 2]"},
      {"Cos[Pi]", "-1"},
      {"Cos[2 Pi/3]", "Rational[-1, 2]"},
      {"Sin[Pi/4]", "Sin[Times[Rational[1, 4], Pi]]"},
      {"Sin[1]", "Sin[1]"},
      {"2. Sin[1]", "1.682941969615793"},
      {"Sin[0.5]", "0.479425538604203"},
      {"Exp[0]", "1"},
      {"Exp[1]", "E"},
      {"Exp[1.]", "2.718281828459045"},
      {"Sign[-2.5]", "-1"},
      {"Sign[0.]", "0"},
      {"Sign[3/4]", "1"},
      {"Mod[7, 3]", "1"},
      {"Mod[-7, 3]", "2"},
      {"Mod[7, -3]", "-2"},
      {"Mod[-7.5, 2]", "0.5"},
      {"Mod[7/2, 1]", "Rational[1, 2]"},
      {"4^(1/2)", "2"},
      {"2^(1/2)", "Power[2, Rational[1, 2]]"},
      // Lists, threaded over as the host's listable functions are.
      {"{1, 2} + {10, 20}", "{11, 22}"},
      {"2 {1, 2.}", "{2, 4.}"},
      {"Sin[{0., Pi/2}]", "{0., 1}"},
      {"Range[4]", "{1, 2, 3, 4}"},
      {"Range[2, 3]", "{2, 3}"},
      {"Range[0, 1, 1/4]", "{0, Rational[1, 4], Rational[1, 2], Rational[3, 4], 1}"},
      {"Range[0, 1, 0.25]", "{0., 0.25, 0.5, 0.75, 1.}"},
      {"Range[0, 0.3, 0.1]", "{0., 0.1, 0.2, 0.30000000000000004}"},
      {"Range[5, 1, -2]", "{5, 3, 1}"},
      {"Range[3, 1]", "{}"},
      {"Table[i^2, {i, 4}]", "{1, 4, 9, 16}"},
      {"Table[x, 3]", "{x, x, x}"},
      {"Table[x, {2}]", "{x, x}"},
      {"Table[i, {i, 0, 1, 0.5}]", "{0., 0.5, 1.}"},
      {"Table[i + j, {i, 2}, {j, 0, 1}]", "{{1, 2}, {2, 3}}"},
      {"Table[2 v, {v, {1, 2.}}]", "{2, 4.}"},
      {"Table[5. Sign[50 - Mod[i, 100] - 0.5], {i, 48, 51}]", "{5., 5., -5., -5.}"},
      // Iterators do not leak: i is a plain symbol outside.
      {"{Table[i, {i, 1}], i}", "{{1}, i}"},
      // Other calls keep their head, arguments evaluated.
      {"f[1 + 1, \"a\"]", "f[2, \"a\"]"},
      {"iCanConfigEchantillon[100., 2500 2]", "iCanConfigEchantillon[100., 5000]"},
  };
  for (const cas& c : table) {
    auto r = calcule(c.tape);
    EXPECT_EQ(ecrire(r.valeur), c.valeur) << c.tape;
    EXPECT_EQ(r.pourquoi, "") << c.tape;
  }
  EXPECT_TRUE(calcule("Sin[1]").nombres);
  EXPECT_TRUE(calcule("{1, {2.}}").nombres);
  EXPECT_FALSE(calcule("{1, x}").nombres);
}

// A 2000-value square wave is a List of 2000 Reals; a sine too.
TEST(Evaluation, FormesDOndes) {
  auto carre = calcule("Table[5. Sign[Sin[2. Pi (i + 0.5)/100]], {i, 0, 1999}]");
  ASSERT_TRUE(carre.valeur.est_appel("List"));
  ASSERT_EQ(carre.valeur.arguments().size(), 2000u);
  for (size_t i = 0; i < 2000; ++i) {
    const expression& x = carre.valeur.arguments()[i];
    ASSERT_EQ(x.type, sorte::reel) << i;
    EXPECT_EQ(x.reel, (i % 100) < 50 ? 5. : -5.) << i;
  }
  auto sinus = calcule("Table[2. Sin[2 Pi k/2000], {k, 0, 1999}]");
  ASSERT_EQ(sinus.valeur.arguments().size(), 2000u);
  // k = 0 is exact: Sin[0] is the Integer 0, and 2. times it the Integer 0.
  EXPECT_EQ(ecrire(sinus.valeur.arguments()[0]), "0");
  EXPECT_EQ(sinus.valeur.arguments()[500].type, sorte::reel);
  EXPECT_DOUBLE_EQ(sinus.valeur.arguments()[500].reel, 2.0);
}

TEST(Evaluation, NomsGardes) {
  const std::map<std::string, std::string> g = {{"n", "5000"},
                                                {"t", "100."},
                                                {"d", "Times[2, Pi]"},
                                                {"w", "{1., 2.}"},
                                                {"boucle", "f[boucle]"}};
  EXPECT_EQ(ecrire(calcule("iCanConfigEchantillon[t, n]", g).valeur),
            "iCanConfigEchantillon[100., 5000]");
  EXPECT_EQ(ecrire(calcule("n / 2", g).valeur), "2500");
  EXPECT_EQ(ecrire(calcule("Sin[d / 4]", g).valeur), "1");
  EXPECT_EQ(ecrire(calcule("-w", g).valeur), "{-1., -2.}");
  // A kept value's own names are not replaced again: no endless loop.
  EXPECT_EQ(ecrire(calcule("boucle", g).valeur), "f[boucle]");
  // An iterator hides a kept name of its own name.
  EXPECT_EQ(ecrire(calcule("Table[n, {n, 2}]", g).valeur), "{1, 2}");
}

// What the console does not evaluate stays, with one line saying why.
TEST(Evaluation, CeQuiNEstPasEvalueEstDit) {
  struct cas {
    const char *tape, *valeur, *pourquoi;
  };
  const cas table[] = {
      {"Sin[x]", "Sin[x]", "Sin[x] non evalue : x n'a pas de valeur"},
      {"1 + \"a\"", "Plus[1, \"a\"]", "Plus[1, \"a\"] non evalue : \"a\" n'est pas un nombre"},
      {"1/0", "Times[1, Power[0, -1]]", "Power[0, -1] non evalue : division par zero"},
      {"1./0.", "Times[1., Power[0., -1]]", "Power[0., -1] non evalue : division par zero"},
      {"Exp[1000.]", "Exp[1000.]",
       "Exp[1000.] non evalue : resultat non fini (infini ou indetermine), refuse"},
      {"10.^400", "Power[10., 400]",
       "Power[10., 400] non evalue : resultat non fini (infini ou indetermine), refuse"},
      {"2^64", "Power[2, 64]", "Power[2, 64] non evalue : entier ou fraction au-dela de 64 bits"},
      {"9223372036854775807 + 1", "Plus[9223372036854775807, 1]",
       "Plus[9223372036854775807, 1] non evalue : entier ou fraction au-dela de 64 bits"},
      {"(-8.)^(1/3)", "Power[-8., Rational[1, 3]]",
       "Power[-8., Times[1, Power[3, -1]]] non evalue : resultat complexe (base negative, "
       "exposant non entier)"},
      {"0^0", "Power[0, 0]", "Power[0, 0] non evalue : 0^0 est indetermine"},
      {"Mod[5, 0]", "Mod[5, 0]", "Mod[5, 0] non evalue : Mod[m, 0] est indetermine"},
      {"{1, 2} + {1}", "Plus[{1, 2}, {1}]",
       "Plus[{1, 2}, {1}] non evalue : listes de longueurs differentes (2 et 1)"},
      {"Range[1, 2, 0]", "Range[1, 2, 0]", "Range[1, 2, 0] non evalue : pas nul"},
      {"Table[i, {i, x}]", "Table[i, {i, x}]", "Table[i, {i, x}] non evalue : x n'a pas de valeur"},
      {"Table[i]", "Table[i]",
       "Table[i] non evalue : Table attend un corps et au moins un iterateur"},
      {"Sqrt[2.] + Log[2.]", "Plus[1.4142135623730951, Log[2.]]",
       "Log : fonction que la console n'evalue pas (elle evalue + - * / ^, les listes et leurs "
       "parties [[ ]], Pi, Sqrt, Sin, Cos, Exp, Sign, Mod, N, Abs, Round, Table, Range, Length, "
       "Dimensions, Min, Max, Total, Mean, Transpose et Join)"},
      {"Sin[1, 2]", "Sin[1, 2]", "Sin[1, 2] non evalue : Sin attend 1 argument"},
  };
  for (const cas& c : table) {
    auto r = calcule(c.tape);
    EXPECT_EQ(ecrire(r.valeur), c.valeur) << c.tape;
    EXPECT_EQ(r.pourquoi, c.pourquoi) << c.tape;
  }
}

TEST(Evaluation, TailleEtDureeBornees) {
  auto grand = calcule("Table[i, {i, 10000000}]");
  EXPECT_EQ(ecrire(grand.valeur), "Table[i, {i, 10000000}]");
  EXPECT_EQ(grand.pourquoi,
            "Table[i, {i, 10000000}] : listes trop grandes (plus de 1000000 elements), non evalue");
  // Copies count as much as what they copy.
  bornes_calcul petites;
  petites.elements_max = 1000;
  EXPECT_EQ(calcule("Table[w, {10}]", {{"w", "{" + std::string(199, '1') + "}"}}, petites).pourquoi,
            "");
  std::string cent = "{1";
  for (int i = 1; i < 200; ++i) cent += ", 1";
  cent += "}";
  EXPECT_NE(calcule("Table[w, {10}]", {{"w", cent}}, petites).pourquoi.find("trop grandes"),
            std::string::npos);
  // Nested tables whose total is too large stop before building it, and a
  // long computation stops at its step bound (small bounds: the counting is
  // what is checked, not the time).
  auto imbrique = calcule("Table[Sin[1. i j], {i, 100}, {j, 100}]", {}, petites);
  EXPECT_NE(imbrique.pourquoi.find("trop grandes"), std::string::npos) << imbrique.pourquoi;
  bornes_calcul courtes;
  courtes.etapes_max = 50000;
  auto long_calcul = calcule("Table[Sin[1. i] + Sin[2. i], {i, 10000}]", {}, courtes);
  EXPECT_EQ(
      long_calcul.pourquoi,
      "Table[Plus[Sin[Times[1., i]], Sin[Times[2., i]]], {i, 10000}] : calcul trop long (plus "
      "de 50000 etapes), non evalue");
  EXPECT_EQ(calcule("Table[Sin[1. i] + Sin[2. i], {i, 1000}]", {}, courtes).pourquoi, "");
  // Nesting: iterators and kept values inside others stay within what the
  // reader takes back.
  std::string iterateurs = "Table[x";
  for (int i = 0; i < profondeur_max + 10; ++i) iterateurs += ", {1}";
  EXPECT_NE(calcule(iterateurs + "]").pourquoi.find("fois ou plus"), std::string::npos);
  const std::string profond = std::string(200, '{') + std::string(200, '}');
  auto dedans = calcule(std::string(100, '{') + "p" + std::string(100, '}'), {{"p", profond}});
  EXPECT_NE(dedans.pourquoi.find("fois ou plus"), std::string::npos);
  EXPECT_TRUE(lire_expression(ecrire(dedans.valeur)).has_value());
  // The largest SP5 waveform is within the bounds.
  EXPECT_EQ(calcule("Table[0.5 i, {i, 0, 131070}]").pourquoi, "");
}

}  // namespace

namespace {

// What a lab does with an acquisition, with the host's meanings and kinds:
// 1-based parts, negative from the end, the mean of Integers a Rational,
// Round to an Integer (a half to the even one).
TEST(Evaluation, ListesDuLabo) {
  const std::map<std::string, std::string> g = {
      {"m", "{{1, 2, 3}, {4, 5, 6}}"}, {"v", "{-1.5, 2.5, 0.25, 4.}"}, {"n", "{3, 1, 2}"}};
  struct cas {
    const char *tape, *valeur;
  };
  const cas table[] = {
      {"m[[1]]", "{1, 2, 3}"},
      {"m[[-1]]", "{4, 5, 6}"},
      {"m[[2, 3]]", "6"},
      {"m[[-1, -1]]", "6"},
      {"m[[All, 2]]", "{2, 5}"},
      {"m[[All, -1]]", "{3, 6}"},
      {"m[[1, 2 ;; 3]]", "{2, 3}"},
      {"m[[1, ;; 2]]", "{1, 2}"},
      {"m[[1, 2 ;;]]", "{2, 3}"},
      {"m[[1, 1 ;; -1 ;; 2]]", "{1, 3}"},
      {"m[[1, {3, 1}]]", "{3, 1}"},
      {"v[[2 ;; 3]]", "{2.5, 0.25}"},
      {"m[[0]]", "List"},
      {"f[a, b][[2]]", "b"},
      {"Length[m]", "2"},
      {"Length[v]", "4"},
      {"Length[5]", "0"},
      {"Length[f[a, b, c]]", "3"},
      {"Dimensions[m]", "{2, 3}"},
      {"Dimensions[v]", "{4}"},
      {"Dimensions[{{1, 2}, {3}}]", "{2}"},
      {"Dimensions[7]", "{}"},
      {"Min[m]", "1"},
      {"Max[m]", "6"},
      {"Min[v]", "-1.5"},
      {"Max[v]", "4."},
      {"Max[1, 2.5, {7, -3}]", "7"},
      {"Min[n, 1/2]", "Rational[1, 2]"},
      {"Max[v] - Min[v]", "5.5"},
      {"Total[n]", "6"},
      {"Total[v]", "5.25"},
      {"Total[m]", "{5, 7, 9}"},
      {"Total[{}]", "0"},
      {"Mean[n]", "2"},
      {"Mean[{1, 2}]", "Rational[3, 2]"},
      {"Mean[{1., 2., 4.}]", "2.3333333333333335"},
      {"Mean[m]", "{Rational[5, 2], Rational[7, 2], Rational[9, 2]}"},
      {"Mean[1. m]", "{2.5, 3.5, 4.5}"},
      {"Abs[-3]", "3"},
      {"Abs[v]", "{1.5, 2.5, 0.25, 4.}"},
      {"Abs[-1/2]", "Rational[1, 2]"},
      {"Abs[-2 Pi]", "Times[2, Pi]"},
      {"Round[{2.5, 3.5, -2.5, 1.2, -0.7}]", "{2, 4, -2, 1, -1}"},
      {"Round[7/2]", "4"},
      {"Round[5/2]", "2"},
      {"Round[Pi]", "3"},
      {"Round[v]", "{-2, 2, 0, 4}"},
      {"Transpose[m]", "{{1, 4}, {2, 5}, {3, 6}}"},
      {"Transpose[{{1, x}, {2., y}}]", "{{1, 2.}, {x, y}}"},
      {"Transpose[v]", "{-1.5, 2.5, 0.25, 4.}"},
      {"Join[n, v]", "{3, 1, 2, -1.5, 2.5, 0.25, 4.}"},
      {"Join[m, {{7, 8, 9}}]", "{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}"},
      {"Join[{1}, {x}]", "{1, x}"},
      {"Join[]", "{}"},
      // A packed list joined with one that cannot be packed: every element.
      {"Join[{1., 2.}, {3, x}]", "{1., 2., 3, x}"},
      {"Join[{x}, {1, 2}, {3.}]", "{x, 1, 2, 3.}"},
      // Extremes of mixed kinds: the extreme element as it is.
      {"Min[{1.5, 1, 2.}]", "1"},
      {"Max[{3, 2.5}, 1.]", "3"},
      // A number with a list on either side of - and /, and of ^.
      {"2 / {2, 4}", "{1, Rational[1, 2]}"},
      {"{2, 4} / 2", "{1, 2}"},
      {"1 - {1., 3.}", "{0., -2.}"},
      {"{1., 3.} - 1", "{0., 2.}"},
      {"2^{1, 2, 3}", "{2, 4, 8}"},
      {"{1, 2, 3}^2", "{1, 4, 9}"},
      {"2 m[[1]] + 1", "{3, 5, 7}"},
  };
  for (const cas& c : table) {
    auto r = calcule(c.tape, g);
    EXPECT_EQ(ecrire(r.valeur), c.valeur) << c.tape;
    EXPECT_EQ(r.pourquoi, "") << c.tape;
  }
  // Kinds as the host's: an Integer stays one, a Real one.
  EXPECT_EQ(calcule("Min[{2, 1.}]", g).valeur.type, sorte::reel);
  EXPECT_EQ(calcule("Round[2.7]", g).valeur.type, sorte::entier);
  EXPECT_EQ(calcule("Mean[{1, 2}]", g).valeur.nom_tete(), "Rational");
}

TEST(Evaluation, ListesDuLaboRefusees) {
  const std::map<std::string, std::string> g = {{"m", "{{1, 2, 3}, {4, 5, 6}}"}};
  struct cas {
    const char *tape, *valeur, *pourquoi;
  };
  const cas table[] = {
      {"m[[3]]", "Part[{{1, 2, 3}, {4, 5, 6}}, 3]",
       "Part[m, 3] non evalue : la partie 3 n'existe pas (2 elements)"},
      {"m[[1, -4]]", "Part[{{1, 2, 3}, {4, 5, 6}}, 1, -4]",
       "Part[m, 1, -4] non evalue : la partie -4 n'existe pas (3 elements)"},
      {"m[[1, 1, 1]]", "Part[{{1, 2, 3}, {4, 5, 6}}, 1, 1, 1]",
       "Part[m, 1, 1, 1] non evalue : 1 n'a pas de parties"},
      {"m[[x]]", "Part[{{1, 2, 3}, {4, 5, 6}}, x]",
       "Part[m, x] non evalue : indice illisible x (un entier, All, i ;; j ou une liste "
       "d'entiers)"},
      {"CanEntrees[][[All, 1 ;; 3]]", "Part[CanEntrees[], All, Span[1, 3]]",
       "Part[CanEntrees[], All, Span[1, 3]] non evalue : CanEntrees[] n'est pas une liste"},
      {"Mean[{}]", "Mean[{}]", "Mean[{}] non evalue : Mean attend une liste non vide"},
      {"Min[{}]", "Min[{}]", "Min[{}] non evalue : aucun nombre (le resultat serait infini)"},
      {"Max[1, x]", "Max[1, x]", "Max[1, x] non evalue : x n'a pas de valeur"},
      {"Total[3]", "Total[3]", "Total[3] non evalue : Total attend une liste"},
      {"Transpose[{{1, 2}, {3}}]", "Transpose[{{1, 2}, {3}}]",
       "Transpose[{{1, 2}, {3}}] non evalue : lignes de longueurs differentes"},
      {"Join[{1}, 2]", "Join[{1}, 2]", "Join[{1}, 2] non evalue : Join attend des listes"},
      {"Transpose[{{1}, {2, 3}}]", "Transpose[{{1}, {2, 3}}]",
       "Transpose[{{1}, {2, 3}}] non evalue : lignes de longueurs differentes"},
      {"Length[1, 2]", "Length[1, 2]", "Length[1, 2] non evalue : Length attend 1 argument"},
      {"Round[1.*^300]", "Round[1.*^300]",
       "Round[1.*^300] non evalue : entier ou fraction au-dela de 64 bits"},
  };
  for (const cas& c : table) {
    auto r = calcule(c.tape, g);
    EXPECT_EQ(ecrire(r.valeur), c.valeur) << c.tape;
    EXPECT_EQ(r.pourquoi, c.pourquoi) << c.tape;
  }
}

// A body evaluated once over the packed iterator gives what it gives for
// each value alone (Table over a single value is evaluated as it stands):
// the same numbers, the same kinds (2 Pi k exact, 0 times a Real the
// Integer 0), the same line when one value cannot be evaluated.
TEST(Evaluation, UnePasseParOperationCommeElementParElement) {
  const char* corps[] = {
      "5. Sin[2. Pi k/1000]", "2 Pi k",          "k/2",           "1/(k - 3)",
      "2.^k",                 "Sqrt[k]",         "Sqrt[1. k]",    "Mod[k, 3] - 1.5",
      "Round[k/3]",           "Abs[k - 5.5]",    "Exp[-0.5 k]",   "k^2 - 1",
      "Sign[k - 2]",          "Cos[k Pi/6]",     "N[k/7]",        "(k - 4.)^(-1)",
      "0.1 k + 0.2 k",        "3 + k 0.5 - k",   "Sqrt[k - 2.]",  "7",
      "Mod[2.5 k, 1.5]",      "Exp[k]",          "k^k",           "10.^(300 k)",
  };
  for (const char* c : corps) {
    const std::string tous = std::string("Table[") + c + ", {k, 0, 12}]";
    std::string un_par_un = "Join[";
    for (int k = 0; k <= 12; ++k)
      un_par_un += (k ? ", " : "") + std::string("Table[") + c + ", {k, " + std::to_string(k) +
                   ", " + std::to_string(k) + "}]";
    un_par_un += "]";
    auto a = calcule(tous), b = calcule(un_par_un);
    EXPECT_EQ(ecrire(a.valeur), ecrire(b.valeur)) << c;
    // The first line said names the same subexpression.
    const auto avant = [](const std::string& p) { return p.substr(0, p.find(" : ")); };
    EXPECT_EQ(a.pourquoi.empty(), b.pourquoi.empty()) << c << " : " << a.pourquoi;
    if (!a.pourquoi.empty() && a.pourquoi.find("Table[") != 0) {
      EXPECT_EQ(avant(a.pourquoi), avant(b.pourquoi)) << c;
    }
  }
  // Over packed arrays, element by element with the same kinds.
  const std::map<std::string, std::string> g = {{"w", "{0, 0.5, -1.25, 3.}"}, {"n", "{1, 2, 0}"}};
  struct cas {
    const char *tape, *valeur;
  };
  const cas table[] = {
      {"2. w + 1.", "{1., 2., -1.5, 7.}"},
      {"w w", "{0, 0.25, 1.5625, 9.}"},
      {"w + n[[1]]", "{1, 1.5, -0.25, 4.}"},
      {"Sin[w]", "{0, 0.479425538604203, -0.9489846193555862, 0.1411200080598672}"},
      {"n/2", "{Rational[1, 2], 1, 0}"},
      {"n 2.", "{2., 4., 0}"},
      {"Range[3] + {0.5, 1, 2}", "{1.5, 3, 5}"},
      {"{{1, 2}, {3, 4}} + {10, 20}", "{{11, 12}, {23, 24}}"},
      {"{{1, 2}, {3, 4}} {{1., 0}, {2, 0.5}}", "{{1., 0}, {6, 2.}}"},
      {"9223372036854775807 + {0, 1}", "{9223372036854775807, Plus[9223372036854775807, 1]}"},
  };
  for (const cas& c : table) EXPECT_EQ(ecrire(calcule(c.tape, g).valeur), c.valeur) << c.tape;
  // A kept reply that is a packed array stays one, and so does its result.
  auto r = calcule("2. w + 1.", g);
  EXPECT_TRUE(r.valeur.est_tableau());
  EXPECT_TRUE(r.nombres);
}

// Hostile lines end quickly with one line saying which bound, within the
// memory the bounds allow.
TEST(Evaluation, BornesEnOctetsEtEnTermes) {
  std::string iterateurs = "Table[1";
  for (int i = 0; i < 30000; ++i) iterateurs += ", {i, 1}";
  auto r = calcule(iterateurs + "]");
  EXPECT_NE(r.pourquoi.find("resultat imbrique 256 fois ou plus"), std::string::npos);
  EXPECT_LT(r.pourquoi.size(), 200u);
  const std::map<std::string, std::string> s = {{"s", "\"" + std::string(1000000, 'a') + "\""}};
  EXPECT_NE(calcule("Table[s, {3000}]", s).pourquoi.find("valeurs trop grandes (plus de 64 Mo)"),
            std::string::npos);
  std::string ss = "s";
  for (int i = 0; i < 12; ++i) ss = "{" + ss + ", " + ss + "}";
  EXPECT_NE(calcule(ss, s).pourquoi.find("valeurs trop grandes"), std::string::npos);
  std::string e = "E";
  for (int i = 1; i < 100000; ++i) e += " + E";
  auto somme = calcule(e);
  EXPECT_NE(somme.pourquoi.find("valeur exacte de plus de 1000 termes"), std::string::npos);
  EXPECT_LT(somme.pourquoi.size(), 200u);
  std::string double_ = "Sin[1] + Pi";
  std::map<std::string, std::string> g;
  bool refuse = false;
  for (int i = 0; i < 30 && !refuse; ++i) {
    g["s"] = double_;
    auto x = calcule("s + s", g);
    refuse = !x.pourquoi.empty();
    double_ = ecrire(x.valeur);
  }
  EXPECT_TRUE(refuse);
  // Bytes, not elements: 1000 reals are 8000 bytes.
  std::string mille = "{0.5";
  for (int i = 1; i < 1000; ++i) mille += ", 0.5";
  bornes_calcul petites;
  petites.octets_max = 4096;
  const std::map<std::string, std::string> w = {{"w", mille + "}"}};
  EXPECT_NE(calcule(mille + "}", {}, petites).pourquoi.find("valeurs trop grandes"),
            std::string::npos);
  EXPECT_NE(calcule("w", w, petites).pourquoi.find("valeurs trop grandes"), std::string::npos);
  EXPECT_EQ(calcule("w[[1]]", {{"w", "{0.5, 1.5}"}}, petites).pourquoi, "");
  // A 10 MB name is quoted cut.
  auto nom = calcule("Sin[" + std::string(10000000, 'x') + "]");
  EXPECT_LT(nom.pourquoi.size(), 200u);
}

}  // namespace
