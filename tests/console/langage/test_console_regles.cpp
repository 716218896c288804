// The console's reader and evaluation held to the host's rules, through the
// console itself (a line typed, its printed reply), so that the tests keep
// their meaning whatever the evaluator is made of inside:
// - precedence and associativity of every pair of operators, a sign against
//   ^ and against each operator, a blank (multiplication) against each;
// - exact values (the exact Sin and Cos, roots, Exp) against values the test
//   computes itself, and against the same expression with Reals;
// - Mod, Sign, Range and Table at, below and above their bounds.
// The expected values come from the rules, worked out here with doubles and
// 64-bit integers, never from the console's own answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "session_console.h"

namespace {

// One console for a whole table: each line typed prints one line; what it
// says on standard error (why something is left unevaluated) in `erreurs`.
std::vector<std::string> repondre(const std::vector<std::string>& lignes,
                                  std::string* erreurs = nullptr) {
  auto r = session_console::executer(lignes, {.environnement = {"SP5_SIMULATION=rythme=immediat"},
                                              .pilote = std::nullopt,
                                              .arguments = {},
                                              .delai_s = 120,
                                              .console = {}});
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.lignes.size(), lignes.size()) << r.erreurs;
  r.lignes.resize(lignes.size());
  if (erreurs) *erreurs = r.erreurs;
  return r.lignes;
}

// A Real as the console prints it (InputForm: 1.5, 3., 1.2*^-16); none when
// the text is not a Real.
std::optional<double> reel(const std::string& t) {
  if (t.empty() || t.find('.') == std::string::npos) return std::nullopt;
  std::string s = t;
  if (auto i = s.find("*^"); i != std::string::npos) s.replace(i, 2, "e");
  char* fin = nullptr;
  const double v = std::strtod(s.c_str(), &fin);
  if (fin == s.c_str() || *fin != '\0') return std::nullopt;
  return v;
}

struct rationnel {
  int64_t p, q;
};

// An Integer or a Rational as printed ("3", "Rational[-1, 2]").
std::optional<rationnel> exact_rationnel(const std::string& t) {
  long long p = 0, q = 1;
  int lus = 0;
  if (std::sscanf(t.c_str(), "Rational[%lld, %lld]%n", &p, &q, &lus) == 2 &&
      lus == static_cast<int>(t.size()))
    return rationnel{p, q};
  lus = 0;
  if (std::sscanf(t.c_str(), "%lld%n", &p, &lus) == 1 && lus == static_cast<int>(t.size()))
    return rationnel{p, 1};
  return std::nullopt;
}

std::string texte_rationnel(int64_t p, int64_t q) {
  if (q < 0) {
    p = -p;
    q = -q;
  }
  int64_t a = std::llabs(p), b = q;
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  if (a > 1) {
    p /= a;
    q /= a;
  }
  if (q == 1) return std::to_string(p);
  return "Rational[" + std::to_string(p) + ", " + std::to_string(q) + "]";
}

bool proches(double a, double b, double tolerance = 1e-12) {
  return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Floor division and the host's Mod (the sign of the divisor).
int64_t plancher(int64_t a, int64_t b) {
  int64_t k = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --k;
  return k;
}

// The host's binary operators: + - between terms, * / and a blank between
// factors, left to right; ^ above them, right to left.
struct operateur {
  const char* texte;
  int rang;
  double (*f)(double, double);
};
const operateur operateurs[] = {
    {" + ", 1, [](double a, double b) { return a + b; }},
    {" - ", 1, [](double a, double b) { return a - b; }},
    {" * ", 2, [](double a, double b) { return a * b; }},
    {" / ", 2, [](double a, double b) { return a / b; }},
    {" ", 2, [](double a, double b) { return a * b; }},
    {"^", 3, [](double a, double b) { return std::pow(a, b); }},
};

TEST(ReglesDuLecteur, ChaquePaireDOperateurs) {
  // a o1 b o2 c: the left pair first when o1 binds at least as tightly as o2
  // (left to right), except ^ after ^ (right to left). The operands are
  // tried until the two groupings differ, so that the reply tells which one
  // was read (+ then -, * then /, ... give the same value either way).
  const double essais[][3] = {{2, 3, 2}, {7, 3, 2}, {3, 2, 5}, {5, 4, 3}};
  struct cas {
    std::string tape;
    double attendu;
  };
  std::vector<cas> table;
  for (const operateur& o1 : operateurs)
    for (const operateur& o2 : operateurs) {
      const bool gauche = o1.rang > o2.rang || (o1.rang == o2.rang && o1.rang != 3);
      const double* choisi = essais[0];
      for (const auto& e : essais) {
        const double g = o2.f(o1.f(e[0], e[1]), e[2]), d = o1.f(e[0], o2.f(e[1], e[2]));
        if (!proches(g, d, 1e-6)) {
          choisi = e;
          break;
        }
      }
      auto nombre = [](double v) { return std::to_string(static_cast<int>(v)); };
      const double g = o2.f(o1.f(choisi[0], choisi[1]), choisi[2]);
      const double d = o1.f(choisi[0], o2.f(choisi[1], choisi[2]));
      table.push_back({"N[" + nombre(choisi[0]) + o1.texte + nombre(choisi[1]) + o2.texte +
                           nombre(choisi[2]) + "]",
                       gauche ? g : d});
    }
  // A sign: above * / and a blank (-2 3 is (-2) 3), below ^ (-2^2 is
  // -(2^2)), and in an exponent it takes the power that follows (2^-3^2 is
  // 2^(-(3^2))). After another operand a - is always the binary minus.
  const std::vector<cas> signes = {
      {"-2^2", -4},
      {"(-2)^2", 4},
      {"2^-2", 0.25},
      {"-2^-2", -0.25},
      {"2^-3^2", std::pow(2, -9)},
      {"2^-2 3", 0.75},
      {"-2 3", -6},
      {"-2 3^2", -18},
      {"- 2^2 3", -12},
      {"-6 / 2 / 3", -1},
      {"2 * -3", -6},
      {"2 / -4", -0.5},
      {"2 + -3", -1},
      {"2 - -3", 5},
      {"2 -3", -1},
      {"2 - 3", -1},
      {"2 (-3)", -6},
      {"+2^2", 4},
      {"-(2 + 3) 4", -20},
      {"2^+3", 8},
      {"- -2", 2},
      {"-2^2^-1", -std::sqrt(2.0)},
      {"2 3^2 4", 72},
      {"2^3 2", 16},
      {"2 3 / 4 5", 7.5},
      {"12 / 2 3", 18},
      {"2 (3 + 4)", 14},
      {"(1 + 2) (3 + 4)", 21},
      {"(1 + 2)(3 + 4)", 21},
      {"2(3)", 6},
      {"2 Pi", 2 * std::numbers::pi},
      {"Pi 2^2", 4 * std::numbers::pi},
      {"2 Sin[Pi/2]^2 3", 6},
      {"-Sin[Pi/2]^2", -1},
      {"10 - 4 - 3", 3},
      {"16 / 4 / 2", 2},
      {"2^3^2", 512},
      {"(2^3)^2", 64},
      {"2 / 3 4", 8.0 / 3},
  };
  for (const cas& c : signes) table.push_back({"N[" + c.tape + "]", c.attendu});
  std::vector<std::string> lignes;
  for (const cas& c : table) lignes.push_back(c.tape);
  const auto r = repondre(lignes);
  for (size_t i = 0; i < table.size(); ++i) {
    const double v = reel(r[i]).value_or(NAN);
    EXPECT_TRUE(proches(v, table[i].attendu))
        << table[i].tape << " -> " << r[i] << ", attendu " << table[i].attendu;
  }
}

TEST(ReglesDuLecteur, FormesPleinesDeLHote) {
  // What the value cannot tell (a sum is a sum whichever way it is read):
  // the full forms the host gives, names without values staying as read.
  struct cas {
    const char *tape, *forme;
  };
  const cas table[] = {
      {"a + b + c", "Plus[a, b, c]"},
      {"a - b - c", "Plus[a, Times[-1, b], Times[-1, c]]"},
      {"a + b - c", "Plus[a, b, Times[-1, c]]"},
      {"a * b * c", "Times[a, b, c]"},
      {"a b c", "Times[a, b, c]"},
      {"a * b c", "Times[a, b, c]"},
      {"a / b / c", "Times[a, Power[b, -1], Power[c, -1]]"},
      {"a b / c", "Times[a, b, Power[c, -1]]"},
      {"a^b^c", "Power[a, Power[b, c]]"},
      {"-a^b", "Times[-1, Power[a, b]]"},
      {"a^-b", "Power[a, Times[-1, b]]"},
      {"-a", "Times[-1, a]"},
      {"a - 2", "Plus[a, -2]"},
      {"a b^c", "Times[a, Power[b, c]]"},
      {"a^b c", "Times[Power[a, b], c]"},
      {"a + b c", "Plus[a, Times[b, c]]"},
      {"a b + c", "Plus[Times[a, b], c]"},
      {"a^b + c", "Plus[Power[a, b], c]"},
      {"a + b^c", "Plus[a, Power[b, c]]"},
  };
  std::vector<std::string> lignes;
  for (const cas& c : table) lignes.push_back(c.tape);
  const auto r = repondre(lignes);
  for (size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(r[i], table[i].forme) << table[i].tape;
}

TEST(ValeursExactes, SinusEtCosinusDeChaqueQuadrant) {
  // p/q Pi for both signs and every quadrant, and far multiples. A rational
  // value of Sin or Cos at a rational multiple of Pi is 0, +-1/2 or +-1 and
  // nothing else: the console must then give it as an exact rational; any
  // other value stays exact (no Real in it). Its N agrees with the test's
  // own sine and with the console's value of the same line with a Real Pi.
  struct angle {
    int64_t p, q;
    double radians;  // the same angle reduced, computed here
  };
  std::vector<angle> angles;
  for (int64_t q : {1, 2, 3, 4, 5, 6, 8, 12})
    for (int64_t p = -3 * q; p <= 3 * q; ++p)
      angles.push_back({p, q, static_cast<double>(p) * std::numbers::pi / static_cast<double>(q)});
  // Far multiples: 2 Pi times a large count plus a twelfth, both signs.
  for (int64_t r = 0; r < 12; ++r)
    for (int64_t tours : {int64_t{1000000000000000}, int64_t{-1000000000000000}})
      angles.push_back({12 * tours + r, 6, static_cast<double>(r) * std::numbers::pi / 6});
  std::vector<std::string> lignes;
  for (const angle& a : angles)
    for (const char* f : {"Sin", "Cos"}) {
      const std::string arg = std::to_string(a.p) + " Pi / " + std::to_string(a.q);
      lignes.push_back(std::string(f) + "[" + arg + "]");
      lignes.push_back("N[" + std::string(f) + "[" + arg + "]]");
      if (std::llabs(a.p) < 1000)
        lignes.push_back(std::string(f) + "[" + std::to_string(a.p) + ". Pi / " +
                         std::to_string(a.q) + "]");
    }
  const auto r = repondre(lignes);
  size_t i = 0;
  for (const angle& a : angles)
    for (const char* f : {"Sin", "Cos"}) {
      const bool sinus = f[0] == 'S';
      const double vrai = sinus ? std::sin(a.radians) : std::cos(a.radians);
      const std::string quoi =
          std::string(f) + "[" + std::to_string(a.p) + " Pi/" + std::to_string(a.q) + "]";
      const std::string& exacte = r[i++];
      const double deux_fois = 2 * vrai;
      const bool rationnelle = std::fabs(deux_fois - std::round(deux_fois)) < 1e-9;
      if (rationnelle)
        EXPECT_EQ(exacte, texte_rationnel(static_cast<int64_t>(std::round(deux_fois)), 2)) << quoi;
      else
        EXPECT_TRUE(!exact_rationnel(exacte) && !reel(exacte) &&
                    exacte.find_first_of(".") == std::string::npos)
            << quoi << " -> " << exacte;
      const double n = reel(r[i++]).value_or(NAN);
      EXPECT_NEAR(n, vrai, 1e-12) << "N[" << quoi << "]";
      if (std::llabs(a.p) < 1000) {
        const double avec_reel = reel(r[i++]).value_or(NAN);
        EXPECT_NEAR(avec_reel, n, 1e-12) << quoi << " with a Real Pi";
      }
    }
}

TEST(ValeursExactes, RacinesPuissancesEtExponentielle) {
  // m^k raised to j/k is m^j, an Integer; one more than m^k has no whole
  // root and stays exact. N agrees with the test's pow and exp, and with
  // the same line where the base is a Real.
  struct cas {
    std::string tape, reelle;
    double vrai;
    std::optional<std::string> exacte;  // the exact form expected, when it is a rational
  };
  std::vector<cas> table;
  for (int64_t m = 1; m <= 7; ++m)
    for (int64_t k = 2; k <= 3; ++k) {
      const int64_t mk = k == 2 ? m * m : m * m * m;
      // j/k not whole: 1/k and (k + 1)/k.
      for (int64_t j : {int64_t{1}, k + 1}) {
        const std::string e = "(" + std::to_string(j) + "/" + std::to_string(k) + ")";
        const int64_t mj = j == 1 ? m : m * mk;
        table.push_back({std::to_string(mk) + "^" + e, std::to_string(mk) + ".^" + e,
                         static_cast<double>(mj), std::to_string(mj)});
        if (m > 1)
          table.push_back({std::to_string(mk + 1) + "^" + e, std::to_string(mk + 1) + ".^" + e,
                           std::pow(static_cast<double>(mk + 1),
                                    static_cast<double>(j) / static_cast<double>(k)),
                           std::nullopt});
      }
      table.push_back({"Sqrt[" + std::to_string(m * m) + "]",
                       "Sqrt[" + std::to_string(m * m) + ".]", static_cast<double>(m),
                       std::to_string(m)});
    }
  for (int64_t n = -3; n <= 3; ++n) {
    table.push_back({"2^" + std::to_string(n), "2.^" + std::to_string(n), std::pow(2.0, n),
                     texte_rationnel(n >= 0 ? int64_t{1} << n : 1, n >= 0 ? 1 : int64_t{1} << -n)});
    table.push_back(
        {"(-3)^" + std::to_string(n), "(-3.)^" + std::to_string(n), std::pow(-3.0, n),
         n >= 0 ? texte_rationnel(static_cast<int64_t>(std::pow(-3.0, n)), 1)
                : texte_rationnel(n % 2 ? -1 : 1, static_cast<int64_t>(std::pow(3.0, -n)))});
    table.push_back({"Exp[" + std::to_string(n) + "]", "Exp[" + std::to_string(n) + ".]",
                     std::exp(static_cast<double>(n)),
                     n == 0 ? std::optional<std::string>("1") : std::nullopt});
    table.push_back({"Exp[" + std::to_string(n) + "/2]", "Exp[" + std::to_string(n) + "./2]",
                     std::exp(static_cast<double>(n) / 2),
                     n == 0 ? std::optional<std::string>("1") : std::nullopt});
  }
  table.push_back({"E", "N[E]", std::numbers::e, std::nullopt});
  table.push_back({"E^2", "2.718281828459045^2", std::exp(2.0), std::nullopt});
  std::vector<std::string> lignes;
  for (const cas& c : table) {
    lignes.push_back(c.tape);
    lignes.push_back("N[" + c.tape + "]");
    lignes.push_back(c.reelle);
  }
  const auto r = repondre(lignes);
  for (size_t i = 0; i < table.size(); ++i) {
    const cas& c = table[i];
    const std::string& exacte = r[3 * i];
    if (c.exacte)
      EXPECT_EQ(exacte, *c.exacte) << c.tape;
    else
      EXPECT_TRUE(!exact_rationnel(exacte) && exacte.find('.') == std::string::npos)
          << c.tape << " -> " << exacte;
    const double n = reel(r[3 * i + 1]).value_or(NAN);
    const double avec_reel = reel(r[3 * i + 2]).value_or(NAN);
    EXPECT_TRUE(proches(n, c.vrai))
        << "N[" << c.tape << "] -> " << r[3 * i + 1] << ", attendu " << c.vrai;
    EXPECT_TRUE(proches(avec_reel, c.vrai)) << c.reelle << " -> " << r[3 * i + 2];
  }
}

TEST(Bornes, ModDeChaqueSigneAutourDuDiviseur) {
  // Mod[m, n] = m - n Floor[m/n]: 0 <= r < n for n > 0, n < r <= 0 for
  // n < 0, at, below and above each multiple of n; Rationals and Reals the
  // same way; Mod[m, 0] left as typed.
  struct cas {
    std::string tape, attendu;
  };
  std::vector<cas> table;
  for (int64_t n : {-5, -3, -2, -1, 1, 2, 3, 5})
    for (int64_t k : {-2, -1, 0, 1, 2})
      for (int64_t d : {-1, 0, 1}) {
        const int64_t m = k * n + d;
        table.push_back({"Mod[" + std::to_string(m) + ", " + std::to_string(n) + "]",
                         std::to_string(m - n * plancher(m, n))});
        // The same in halves and thirds: Mod[m/2, n/3].
        const int64_t p = m * 3, q = n * 2;  // (m/2) / (n/3) = 3m / 2n
        const int64_t f = plancher(p, q);
        table.push_back({"Mod[" + texte_rationnel(m, 2) + ", " + texte_rationnel(n, 3) + "]",
                         texte_rationnel(3 * m - 2 * n * f, 6)});
      }
  const std::vector<std::string> zeros = {"0", "0.", "0/2", "Pi - Pi"};
  for (const std::string& zero : zeros) table.push_back({"Mod[3, " + zero + "]", ""});
  std::vector<std::string> lignes;
  for (const cas& c : table) lignes.push_back(c.tape);
  // The texts of Rational arguments are typed as the console reads them.
  for (std::string& l : lignes) {
    for (size_t i; (i = l.find("Rational[")) != std::string::npos;) {
      const size_t fin = l.find(']', i);
      std::string dedans = l.substr(i + 9, fin - i - 9);
      dedans.replace(dedans.find(", "), 2, "/");
      l.replace(i, fin - i + 1, "(" + dedans + ")");
    }
  }
  // Reals: Mod[m + 0.5, n] against the test's own floor.
  std::vector<std::pair<std::string, double>> reels;
  for (double n : {-2.5, -1.0, 0.75, 2.0})
    for (double m : {-5.25, -2.5, -0.75, 0.0, 0.75, 2.5, 5.25})
      reels.push_back(
          {"Mod[" + std::to_string(m) + ", " + std::to_string(n) + "]", m - n * std::floor(m / n)});
  for (const auto& [t, v] : reels) lignes.push_back(t);
  std::string erreurs;
  const auto r = repondre(lignes, &erreurs);
  // Each zero divisor is said to be one, not some other failure.
  size_t dits = 0;
  for (size_t i = 0; (i = erreurs.find("Mod[m, 0] est indetermine", i)) != std::string::npos; ++i)
    ++dits;
  EXPECT_EQ(dits, zeros.size()) << erreurs;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].attendu.empty())
      EXPECT_EQ(r[i], table[i].tape == "Mod[3, 0.]" ? "Mod[3, 0.]" : "Mod[3, 0]") << lignes[i];
    else
      EXPECT_EQ(r[i], table[i].attendu) << lignes[i];
  }
  for (size_t i = 0; i < reels.size(); ++i) {
    EXPECT_NEAR(reel(r[table.size() + i]).value_or(NAN), reels[i].second, 1e-12)
        << reels[i].first << " -> " << r[table.size() + i];
  }
}

TEST(Bornes, SignDePartEtDAutreDeZero) {
  struct cas {
    const char* tape;
    int attendu;
  };
  const cas table[] = {
      {"Sign[-2]", -1},
      {"Sign[-1]", -1},
      {"Sign[0]", 0},
      {"Sign[1]", 1},
      {"Sign[2]", 1},
      {"Sign[-1/3]", -1},
      {"Sign[1/3]", 1},
      {"Sign[-0.5]", -1},
      {"Sign[0.]", 0},
      {"Sign[-0.]", 0},
      {"Sign[0.5]", 1},
      {"Sign[4.9*^-324]", 1},
      {"Sign[-4.9*^-324]", -1},
      {"Sign[1.*^-300]", 1},
      {"Sign[-1.*^308]", -1},
      {"Sign[Pi]", 1},
      {"Sign[-Pi]", -1},
      {"Sign[Pi - 355/113]", -1},
      {"Sign[Pi - 333/106]", 1},
      {"Sign[Sin[Pi]]", 0},
      {"Sign[Sin[-Pi/6]]", -1},
      {"Sign[Cos[Pi/2]]", 0},
      {"Sign[E - 2718281828/1000000000]", 1},
      {"Sign[-9223372036854775807]", -1},
      {"Sign[9223372036854775807]", 1},
  };
  std::vector<std::string> lignes;
  for (const cas& c : table) lignes.push_back(c.tape);
  lignes.push_back("Sign[{-3, 0, 3}]");
  const auto r = repondre(lignes);
  for (size_t i = 0; i < std::size(table); ++i)
    EXPECT_EQ(r[i], std::to_string(table[i].attendu)) << table[i].tape;
  EXPECT_EQ(r.back(), "{-1, 0, 1}");
}

// The values imin + k di for k = 0, 1, ... while they do not pass imax, as
// the test counts them: in sixths, so that every bound below is exact.
std::string suite_attendue(int64_t debut6, int64_t fin6, int64_t pas6) {
  std::string t = "{";
  for (int64_t v = debut6; pas6 > 0 ? v <= fin6 : v >= fin6; v += pas6)
    t += (t.size() > 1 ? ", " : "") + texte_rationnel(v, 6);
  return t + "}";
}

TEST(Bornes, RangeEtTableAuBordDeLaFin) {
  // The end reached exactly, one short of it and one past it, rising and
  // falling, in Integers and in Rationals; Range and Table give the same
  // list, which the test counts itself.
  struct cas {
    std::string range, table, attendu;
  };
  std::vector<cas> table;
  auto sixiemes = [](int64_t v) { return texte_rationnel(v, 6); };
  auto lu = [&](int64_t v) {  // as typed: "(1/2)"
    std::string t = sixiemes(v);
    if (t.rfind("Rational[", 0) != 0) return t;
    t = t.substr(9, t.size() - 10);
    t.replace(t.find(", "), 2, "/");
    return "(" + t + ")";
  };
  for (int64_t unite : {6, 3})  // Integers (steps of 6 sixths), then halves
    for (int64_t debut : {-2, 0, 1})
      for (int64_t sens : {1, -1})
        for (int64_t pas : {1, 2})
          for (int64_t n = 0; n <= 2; ++n)
            for (int64_t d : {-1, 0, 1}) {
              const int64_t a = debut * unite, s = sens * pas * unite;
              // n steps, then a sixth short of them or past them.
              const int64_t b = a + n * s + d * sens;
              const std::string bornes = lu(a) + ", " + lu(b) + ", " + lu(s);
              table.push_back({"Range[" + bornes + "]", "Table[i, {i, " + bornes + "}]",
                               suite_attendue(a, b, s)});
            }
  for (int64_t n = -1; n <= 3; ++n) {
    const std::string attendu = suite_attendue(6, 6 * n, 6);
    table.push_back(
        {"Range[" + std::to_string(n) + "]", "Table[i, {i, " + std::to_string(n) + "}]", attendu});
    std::string copies = "{";
    for (int64_t k = 0; k < n; ++k) copies += k ? ", 7" : "7";
    table.push_back({"Table[7, " + std::to_string(n) + "]", "Table[7, {" + std::to_string(n) + "}]",
                     copies + "}"});
  }
  std::vector<std::string> lignes;
  for (const cas& c : table) {
    lignes.push_back(c.range);
    lignes.push_back(c.table);
  }
  // Real bounds: the count of imin + k di up to imax, a hair below and above.
  struct reel_cas {
    std::string tape;
    size_t compte;
  };
  const reel_cas reels[] = {
      {"Range[0, 0.3, 0.1]", 4},
      {"Range[0, 0.2999, 0.1]", 3},
      {"Range[0, 0.3001, 0.1]", 4},
      {"Range[0, 1, 0.1]", 11},
      {"Range[1, 0, -0.25]", 5},
      {"Range[1, 0.01, -0.25]", 4},
      {"Range[2.5]", 2},
      {"Range[0.99]", 0},
      {"Range[1.]", 1},
      {"Table[i, {i, 0., 0.3, 0.1}]", 4},
      {"Table[i, {i, 0.2999}]", 0},
      {"Table[x, 2.5]", 2},
      {"Range[1, 3, 0.5]", 5},
      {"Range[1, 2.99, 0.5]", 4},
      {"Range[-1, -3, -0.5]", 5},
  };
  for (const reel_cas& c : reels) lignes.push_back(c.tape);
  // Nested iterators, the inner bound read from the outer variable; a list
  // of values; a zero step refused.
  const std::pair<const char*, const char*> autres[] = {
      {"Table[j, {i, 3}, {j, i}]", "{{1}, {1, 2}, {1, 2, 3}}"},
      {"Table[i - j, {i, 2}, {j, 0, i - 1}]", "{{1}, {2, 1}}"},
      {"Table[i^2, {i, {3, -1, 2}}]", "{9, 1, 4}"},
      {"Table[i, {i, 1, 0}]", "{}"},
      {"Table[i, {i, 5, 5}]", "{5}"},
      {"Range[1, 3, 0]", "Range[1, 3, 0]"},
      {"Table[i, {i, 1, 3, 0}]", "Table[i, {i, 1, 3, 0}]"},
  };
  for (const auto& [t, v] : autres) lignes.push_back(t);
  std::string erreurs;
  const auto r = repondre(lignes, &erreurs);
  // The zero steps are said to be the reason (the two last lines).
  EXPECT_NE(erreurs.find("Range[1, 3, 0] non evalue : pas nul"), std::string::npos) << erreurs;
  EXPECT_NE(erreurs.find("Table[i, {i, 1, 3, 0}] non evalue : pas nul"), std::string::npos)
      << erreurs;
  size_t i = 0;
  for (const cas& c : table) {
    EXPECT_EQ(r[i++], c.attendu) << c.range;
    EXPECT_EQ(r[i++], c.attendu) << c.table;
  }
  for (const reel_cas& c : reels) {
    const std::string& l = r[i++];
    size_t compte = 0;
    if (l != "{}") {
      compte = 1;
      for (char ch : l) compte += ch == ',';
    }
    EXPECT_EQ(compte, c.compte) << c.tape << " -> " << l;
  }
  for (const auto& [t, v] : autres) EXPECT_EQ(r[i++], v) << t;
}

}  // namespace
