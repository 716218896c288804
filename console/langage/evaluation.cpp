#include "evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace console {
namespace {

// A number as the host holds it: an Integer, a Rational, a machine Real,
// or an exact value that is neither (p/q Pi, or any other form such as
// Sin[1]) with its approximation, so that a Real beside it makes it Real.
struct nombre {
  enum genre { entier, rationnel, reel, exact } g = entier;
  int64_t p = 0, q = 1;  // entier, rationnel (q > 0, reduced); exact with pi: the coefficient
  double x = 0;          // reel; the approximation of an exact value
  bool pi = false;       // exact: p/q Pi
  std::shared_ptr<const expression> forme;  // exact, not a multiple of Pi

  bool rationnel_ou_entier() const { return g == entier || g == rationnel; }
  bool zero_exact() const { return g == entier && p == 0; }
  double approche() const {
    if (g == reel || g == exact) return x;
    return static_cast<double>(p) / static_cast<double>(q);
  }
};

struct valeur {
  enum genre { autre, nombre_, liste } g = autre;
  expression e;  // autre: the expression, its arguments evaluated
  nombre n;
  std::vector<valeur> elements;
};

// 64-bit arithmetic that says when it overflows (the host would go on
// with big integers; the console refuses instead).
bool produit64(int64_t a, int64_t b, int64_t& r) { return !__builtin_mul_overflow(a, b, &r); }
bool somme64(int64_t a, int64_t b, int64_t& r) { return !__builtin_add_overflow(a, b, &r); }

int64_t pgcd(int64_t a, int64_t b) {
  // Magnitudes as unsigned: INT64_MIN has none as a signed value.
  uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  while (y != 0) {
    const uint64_t r = x % y;
    x = y;
    y = r;
  }
  return x > static_cast<uint64_t>(INT64_MAX) ? 1 : static_cast<int64_t>(x);
}

std::optional<nombre> fraction(int64_t p, int64_t q) {
  if (q == 0) return std::nullopt;
  if (q < 0) {
    if (p == INT64_MIN || q == INT64_MIN) return std::nullopt;
    p = -p;
    q = -q;
  }
  const int64_t g = pgcd(p, q);
  if (g > 1) {
    p /= g;
    q /= g;
  }
  nombre n;
  n.g = q == 1 ? nombre::entier : nombre::rationnel;
  n.p = p;
  n.q = q;
  return n;
}

std::optional<nombre> somme_fractions(int64_t ap, int64_t aq, int64_t bp, int64_t bq) {
  const int64_t g = pgcd(aq, bq);
  int64_t x, y, p, q;
  if (!produit64(ap, bq / g, x) || !produit64(bp, aq / g, y) || !somme64(x, y, p) ||
      !produit64(aq / g, bq, q))
    return std::nullopt;
  return fraction(p, q);
}

std::optional<nombre> produit_fractions(int64_t ap, int64_t aq, int64_t bp, int64_t bq) {
  const int64_t g1 = std::max<int64_t>(pgcd(ap, bq), 1), g2 = std::max<int64_t>(pgcd(bp, aq), 1);
  int64_t p, q;
  if (!produit64(ap / g1, bp / g2, p) || !produit64(aq / g2, bq / g1, q)) return std::nullopt;
  return fraction(p, q);
}

// Floor of p / q, q not 0.
int64_t plancher(int64_t p, int64_t q) {
  int64_t k = p / q;
  if (p % q != 0 && ((p < 0) != (q < 0))) --k;
  return k;
}

nombre entier_de(int64_t v) {
  nombre n;
  n.p = v;
  return n;
}

nombre reel_de(double v) {
  nombre n;
  n.g = nombre::reel;
  n.x = v;
  return n;
}

nombre multiple_de_pi(const nombre& coef) {
  if (coef.zero_exact()) return coef;
  nombre n;
  n.g = nombre::exact;
  n.pi = true;
  n.p = coef.p;
  n.q = coef.q;
  n.x = coef.approche() * std::numbers::pi;
  return n;
}

expression rationnel_expression(int64_t p, int64_t q) {
  if (q == 1) return expression::entier(p);
  return expression::appel("Rational", {expression::entier(p), expression::entier(q)});
}

expression forme_de(const nombre& n) {
  switch (n.g) {
    case nombre::entier:
      return expression::entier(n.p);
    case nombre::rationnel:
      return rationnel_expression(n.p, n.q);
    case nombre::reel:
      return expression::nombre_reel(n.x);
    case nombre::exact:
      break;
  }
  if (!n.pi) return *n.forme;
  if (n.p == 1 && n.q == 1) return expression::symbole("Pi");
  return expression::appel("Times", {rationnel_expression(n.p, n.q), expression::symbole("Pi")});
}

// An exact value the console keeps in the host's form: Plus[1, Pi], Sin[1].
nombre exact_de(std::string tete, std::vector<nombre> parties, double approche) {
  std::vector<expression> args;
  for (const nombre& a : parties) {
    expression f = forme_de(a);
    // Sums and products flatten, as the host's do.
    if ((tete == "Plus" || tete == "Times") && f.est_appel(tete))
      for (const expression& x : f.arguments()) args.push_back(x);
    else
      args.push_back(std::move(f));
  }
  nombre n;
  n.g = nombre::exact;
  n.x = approche;
  n.forme = std::make_shared<const expression>(expression::appel(std::move(tete), std::move(args)));
  return n;
}

expression expression_de(const valeur& v) {
  if (v.g == valeur::nombre_) return forme_de(v.n);
  if (v.g == valeur::liste) {
    std::vector<expression> l;
    l.reserve(v.elements.size());
    for (const valeur& x : v.elements) l.push_back(expression_de(x));
    return expression::liste(std::move(l));
  }
  return v.e;
}

valeur valeur_de(nombre n) {
  valeur v;
  v.g = valeur::nombre_;
  v.n = std::move(n);
  return v;
}

valeur valeur_autre(expression e) {
  valeur v;
  v.e = std::move(e);
  return v;
}

// The result of one operation: a number, or why there is none.
struct issue {
  std::optional<nombre> n;
  std::string pourquoi;  // when there is none and the host would not leave it as typed either
};

issue fini(double v) {
  if (!std::isfinite(v)) return {std::nullopt, "resultat non fini (infini ou indetermine), refuse"};
  return {reel_de(v), {}};
}

issue trop_grand() { return {std::nullopt, "entier ou fraction au-dela de 64 bits"}; }

issue ajouter(const nombre& a, const nombre& b) {
  if (a.g == nombre::reel || b.g == nombre::reel) return fini(a.approche() + b.approche());
  if (a.rationnel_ou_entier() && b.rationnel_ou_entier()) {
    auto r = somme_fractions(a.p, a.q, b.p, b.q);
    return r ? issue{r, {}} : trop_grand();
  }
  if (a.zero_exact()) return {b, {}};
  if (b.zero_exact()) return {a, {}};
  if (a.pi && b.pi) {
    auto c = somme_fractions(a.p, a.q, b.p, b.q);
    if (!c) return trop_grand();
    return {multiple_de_pi(*c), {}};
  }
  // A rational first, as the host orders a sum.
  if (b.rationnel_ou_entier()) return {exact_de("Plus", {b, a}, a.x + b.approche()), {}};
  return {exact_de("Plus", {a, b}, a.approche() + b.approche()), {}};
}

issue multiplier(const nombre& a, const nombre& b) {
  // An exact 0 times anything is the Integer 0, a Real included (0 2.5 is 0).
  if (a.zero_exact() || b.zero_exact()) return {entier_de(0), {}};
  if (a.g == nombre::reel || b.g == nombre::reel) return fini(a.approche() * b.approche());
  if (a.rationnel_ou_entier() && b.rationnel_ou_entier()) {
    auto r = produit_fractions(a.p, a.q, b.p, b.q);
    return r ? issue{r, {}} : trop_grand();
  }
  if (a.g == nombre::entier && a.p == 1) return {b, {}};
  if (b.g == nombre::entier && b.p == 1) return {a, {}};
  const nombre& r = a.rationnel_ou_entier() ? a : b;
  const nombre& autre = a.rationnel_ou_entier() ? b : a;
  if (r.rationnel_ou_entier() && autre.pi) {
    auto c = produit_fractions(r.p, r.q, autre.p, autre.q);
    if (!c) return trop_grand();
    return {multiple_de_pi(*c), {}};
  }
  if (r.rationnel_ou_entier()) return {exact_de("Times", {r, autre}, r.approche() * autre.x), {}};
  return {exact_de("Times", {a, b}, a.x * b.x), {}};
}

issue inverse(const nombre& a) {
  if (a.g == nombre::reel) {
    if (a.x == 0) return {std::nullopt, "division par zero"};
    return fini(1 / a.x);
  }
  if (a.zero_exact()) return {std::nullopt, "division par zero"};
  if (a.rationnel_ou_entier()) {
    auto r = fraction(a.q, a.p);
    return r ? issue{r, {}} : trop_grand();
  }
  return {exact_de("Power", {a, entier_de(-1)}, 1 / a.x), {}};
}

issue puissance(const nombre& a, const nombre& b) {
  if (b.g == nombre::entier) {
    if (b.p == 0) {
      if (a.zero_exact() || (a.g == nombre::reel && a.x == 0))
        return {std::nullopt, "0^0 est indetermine"};
      return {a.g == nombre::reel ? reel_de(1) : entier_de(1), {}};
    }
    if (a.g == nombre::reel) return fini(std::pow(a.x, static_cast<double>(b.p)));
    if (a.rationnel_ou_entier()) {
      nombre base = a;
      if (b.p < 0) {
        issue i = inverse(a);
        if (!i.n) return i;
        base = *i.n;
      }
      // By squaring, each step checked against 64 bits.
      uint64_t k = b.p < 0 ? 0 - static_cast<uint64_t>(b.p) : static_cast<uint64_t>(b.p);
      nombre r = entier_de(1);
      while (k > 0) {
        if (k & 1) {
          issue m = multiplier(r, base);
          if (!m.n) return m;
          r = *m.n;
        }
        k >>= 1;
        if (k > 0) {
          issue m = multiplier(base, base);
          if (!m.n) return m;
          base = *m.n;
        }
      }
      return {r, {}};
    }
    if (b.p == 1) return {a, {}};
    const double v = std::pow(a.x, static_cast<double>(b.p));
    if (!std::isfinite(v)) return fini(v);
    return {exact_de("Power", {a, b}, v), {}};
  }
  const double base = a.approche(), exposant = b.approche();
  if (base < 0) return {std::nullopt, "resultat complexe (base negative, exposant non entier)"};
  if (base == 0 && exposant < 0) return {std::nullopt, "division par zero"};
  const double v = std::pow(base, exposant);
  if (a.g == nombre::reel || b.g == nombre::reel) return fini(v);
  if (a.zero_exact()) return {entier_de(0), {}};
  if (a.g == nombre::entier && a.p == 1) return {entier_de(1), {}};
  // An exact root stays exact unless it is a whole number (4^(1/2) is 2).
  if (a.rationnel_ou_entier() && b.g == nombre::rationnel && a.g == nombre::entier) {
    const double arrondi = std::round(v);
    if (std::fabs(arrondi) < 9e15) {
      auto verifie = puissance(entier_de(static_cast<int64_t>(arrondi)), entier_de(b.q));
      auto attendu = puissance(a, entier_de(b.p));
      if (verifie.n && attendu.n && verifie.n->g == nombre::entier &&
          attendu.n->g == nombre::entier && verifie.n->p == attendu.n->p)
        return {entier_de(static_cast<int64_t>(arrondi)), {}};
    }
  }
  if (!std::isfinite(v)) return fini(v);
  return {exact_de("Power", {a, b}, v), {}};
}

// Sin and Cos of p/q Pi, exact where the host gives a rational: 0, 1/2, 1
// and their opposites, at multiples of Pi/6.
std::optional<nombre> sinus_exact(const nombre& a, bool cosinus) {
  int64_t p = a.p, q = a.q;
  if (a.rationnel_ou_entier()) {
    if (!a.zero_exact()) return std::nullopt;
    p = 0;
    q = 1;
  } else if (!a.pi) {
    return std::nullopt;
  }
  int64_t six_p = 0;
  if (!produit64(6, p, six_p) || six_p % q != 0) return std::nullopt;
  int64_t k = (six_p / q) % 12;
  if (k < 0) k += 12;
  if (cosinus) k = (k + 3) % 12;
  // sin(k Pi / 6), twice over: 0 for none, 1 for 1/2, 2 for 1, 3 irrational.
  static const int moities[12] = {0, 1, 3, 2, 3, 1, 0, -1, -3, -2, -3, -1};
  const int m = moities[k];
  if (m == 3 || m == -3) return std::nullopt;
  return fraction(m, 2);
}

// The approximation of Sin or Cos of an exact value. For p/q Pi the angle is
// first reduced exactly to r/q Pi plus k half-turns: the double of a large
// multiple of Pi has lost its fraction of a turn (10^17 Pi / 6 gave 0.877
// for Sqrt[3]/2).
double sinus_approche(const nombre& a, bool cosinus) {
  if (!a.pi) return cosinus ? std::cos(a.approche()) : std::sin(a.approche());
  int64_t r = a.p % a.q, demi_tours = (a.p - r) / a.q;
  if (r < 0) {
    r += a.q;
    --demi_tours;
  }
  const double angle = static_cast<double>(r) / static_cast<double>(a.q) * std::numbers::pi;
  const double v = cosinus ? std::cos(angle) : std::sin(angle);
  return demi_tours % 2 != 0 ? -v : v;
}

issue sinus(const nombre& a, bool cosinus) {
  if (a.g == nombre::reel) return fini(cosinus ? std::cos(a.x) : std::sin(a.x));
  if (auto s = sinus_exact(a, cosinus)) return {s, {}};
  const double v = sinus_approche(a, cosinus);
  return {exact_de(cosinus ? "Cos" : "Sin", {a}, v), {}};
}

issue exponentielle(const nombre& a) {
  if (a.g == nombre::reel) return fini(std::exp(a.x));
  if (a.zero_exact()) return {entier_de(1), {}};
  const double v = std::exp(a.approche());
  if (!std::isfinite(v)) return fini(v);
  nombre e;
  e.g = nombre::exact;
  e.x = std::numbers::e;
  e.forme = std::make_shared<const expression>(expression::symbole("E"));
  if (a.g == nombre::entier && a.p == 1) return {e, {}};
  return {exact_de("Power", {e, a}, v), {}};
}

issue signe(const nombre& a) {
  const double v = a.approche();
  return {entier_de(v > 0 ? 1 : v < 0 ? -1 : 0), {}};
}

// Mod[m, n] = m - n Floor[m / n], the sign of n.
issue modulo(const nombre& m, const nombre& n) {
  if (n.approche() == 0) return {std::nullopt, "Mod[m, 0] est indetermine"};
  if (m.g == nombre::reel || n.g == nombre::reel) {
    const double a = m.approche(), b = n.approche();
    return fini(a - b * std::floor(a / b));
  }
  int64_t k = 0;
  if (m.rationnel_ou_entier() && n.rationnel_ou_entier()) {
    auto quotient = produit_fractions(m.p, m.q, n.q, n.p);
    if (!quotient || quotient->q < 0) return trop_grand();
    k = plancher(quotient->p, quotient->q);
  } else {
    const double f = std::floor(m.approche() / n.approche());
    if (!(std::fabs(f) < 9e18)) return trop_grand();
    k = static_cast<int64_t>(f);
  }
  if (k == INT64_MIN) return trop_grand();
  issue produit = multiplier(entier_de(-k), n);
  if (!produit.n) return produit;
  return ajouter(m, *produit.n);
}

bool est_fonction_calculee(const std::string& nom) {
  static const char* const noms[] = {"Plus", "Times", "Power", "Sin",  "Cos",     "Exp",
                                     "Sign", "Mod",   "N",     "Sqrt", "Rational"};
  for (const char* n : noms)
    if (nom == n) return true;
  return false;
}

// Functions a lab may write that the host computes and this console does
// not: said so rather than sent as they stand.
bool est_fonction_non_calculee(const std::string& nom) {
  static const char* const noms[] = {
      "Log",          "Tan",          "ArcSin", "ArcCos",        "ArcTan",     "Abs",
      "Floor",        "Ceiling",      "Round",  "Max",           "Min",        "If",
      "Sum",          "Do",           "Length", "Join",          "Flatten",    "Reverse",
      "Total",        "Sinh",         "Cosh",   "Tanh",          "UnitStep",   "SquareWave",
      "TriangleWave", "SawtoothWave", "Array",  "ConstantArray", "RandomReal", "Part",
      "Take",         "Drop",         "Append", "Prepend",       "Quotient",   "Accumulate",
      "Transpose",    "Dot",          "Boole",  "Piecewise",     "Function"};
  for (const char* n : noms)
    if (nom == n) return true;
  return false;
}

std::string cite(const expression& e) {
  std::string t = ecrire(e);
  if (t.size() > 70) t = t.substr(0, 60) + " ...";
  return t;
}

const char* const ce_qui_est_calcule =
    "+ - * / ^, les listes, Table, Range, Sin, Cos, Exp, Pi, Mod, Sign et N";

class calcul {
 public:
  calcul(const valeurs_gardees& gardees, const bornes_calcul& bornes)
      : gardees_(gardees), bornes_(bornes) {}

  std::string pourquoi;
  bool abandon = false;

  valeur evaluer(const expression& e) {
    if (!etape()) return {};
    switch (e.type) {
      case sorte::entier: {
        if (auto v = e.valeur_entiere()) return valeur_de(entier_de(*v));
        return valeur_autre(e);
      }
      case sorte::reel:
        return valeur_de(reel_de(e.reel));
      case sorte::chaine:
        return valeur_autre(e);
      case sorte::symbole:
        return symbole(e);
      case sorte::fonction:
        break;
    }
    const std::string nom = e.nom_tete();
    if (nom == "Table") return table(e);
    std::vector<valeur> args;
    args.reserve(e.arguments().size());
    for (const expression& a : e.arguments()) {
      args.push_back(evaluer(a));
      if (abandon) return {};
    }
    if (nom == "List") {
      if (!compter_elements(args.size())) return {};
      valeur v;
      v.g = valeur::liste;
      v.elements = std::move(args);
      return v;
    }
    if (nom == "Range") return range(e, args);
    if (est_fonction_calculee(nom)) return appliquer(nom, e, args);
    if (est_fonction_non_calculee(nom))
      raison(nom + " : fonction que la console n'evalue pas (elle evalue " + ce_qui_est_calcule +
             ")");
    return tel_quel(e, args);
  }

 private:
  bool etape() {
    if (abandon) return false;
    if (++etapes_ > bornes_.etapes_max) {
      abandon = true;
      pourquoi = "calcul trop long (plus de " + std::to_string(bornes_.etapes_max) +
                 " etapes), non evalue";
    }
    return !abandon;
  }

  bool compter_elements(size_t n) {
    elements_ += n;
    if (elements_ > bornes_.elements_max) {
      abandon = true;
      pourquoi = "listes trop grandes (plus de " + std::to_string(bornes_.elements_max) +
                 " elements), non evalue";
    }
    return !abandon;
  }

  static size_t taille(const valeur& v) {
    size_t n = v.elements.size();
    for (const valeur& x : v.elements)
      if (x.g == valeur::liste) n += taille(x);
    return n;
  }

  void raison(std::string r) {
    if (pourquoi.empty()) pourquoi = std::move(r);
  }

  valeur symbole(const expression& e) {
    // A copy of a list costs as much as the list: counted.
    for (auto i = locales_.rbegin(); i != locales_.rend(); ++i)
      if (i->first == e.texte) {
        if (!compter_elements(taille(i->second))) return {};
        return i->second;
      }
    if (e.texte == "Pi") return valeur_de(multiple_de_pi(entier_de(1)));
    if (e.texte == "E") {
      auto r = exponentielle(entier_de(1));
      return valeur_de(*r.n);
    }
    // A kept value is already a reply: its arithmetic is read again (2 Pi
    // stays a number), its names are not.
    if (gardees_ && !dans_garde_) {
      if (auto g = gardees_(e.texte)) {
        dans_garde_ = true;
        valeur v = evaluer(*g);
        dans_garde_ = false;
        if (!compter_elements(taille(v))) return {};
        return v;
      }
    }
    return valeur_autre(e);
  }

  // A number from an evaluated argument; none, with the reason said, when it
  // is none.
  std::optional<nombre> numerique(const valeur& v, const expression& appel) {
    if (v.g == valeur::nombre_) return v.n;
    std::string qui;
    if (v.g == valeur::liste)
      qui = "une liste la ou un nombre est attendu";
    else if (v.e.type == sorte::symbole)
      qui = v.e.texte + " n'a pas de valeur";
    else if (v.e.type == sorte::entier)
      qui = "entier au-dela de 64 bits";
    else
      qui = cite(v.e) + " n'est pas un nombre";
    raison(cite(appel) + " non evalue : " + qui);
    return std::nullopt;
  }

  valeur tel_quel(const expression& appel, const std::vector<valeur>& args) {
    std::vector<expression> parties;
    for (const valeur& a : args) parties.push_back(expression_de(a));
    return valeur_autre(expression::appel(appel.tete(), std::move(parties)));
  }

  valeur appliquer(const std::string& nom, const expression& appel, std::vector<valeur>& args) {
    // Listable, as in the host: a list argument is threaded over, the other
    // arguments going with each of its elements.
    size_t longueur = 0;
    bool listes = false;
    for (const valeur& a : args) {
      if (a.g != valeur::liste) continue;
      if (listes && a.elements.size() != longueur) {
        raison(cite(appel) + " non evalue : listes de longueurs differentes (" +
               std::to_string(longueur) + " et " + std::to_string(a.elements.size()) + ")");
        return tel_quel(appel, args);
      }
      listes = true;
      longueur = a.elements.size();
    }
    if (listes) {
      valeur r;
      r.g = valeur::liste;
      r.elements.reserve(longueur);
      for (size_t i = 0; i < longueur; ++i) {
        if (!etape()) return {};
        std::vector<valeur> un;
        for (const valeur& a : args) un.push_back(a.g == valeur::liste ? a.elements[i] : a);
        r.elements.push_back(appliquer(nom, appel, un));
        if (abandon) return {};
      }
      return r;
    }
    std::vector<nombre> n;
    for (const valeur& a : args) {
      auto x = numerique(a, appel);
      if (!x) return tel_quel(appel, args);
      n.push_back(*x);
    }
    auto attendus = [&](size_t combien) {
      if (n.size() == combien) return true;
      raison(cite(appel) + " non evalue : " + nom + " attend " + std::to_string(combien) +
             (combien > 1 ? " arguments" : " argument"));
      return false;
    };
    issue r;
    if (nom == "Plus" || nom == "Times") {
      r.n = entier_de(nom == "Plus" ? 0 : 1);
      for (const nombre& x : n) {
        r = nom == "Plus" ? ajouter(*r.n, x) : multiplier(*r.n, x);
        if (!r.n) break;
      }
    } else if (nom == "Power") {
      if (!attendus(2)) return tel_quel(appel, args);
      // a / b is Times[a, Power[b, -1]]: an exact inverse where it can be.
      r = n[1].g == nombre::entier && n[1].p == -1 ? inverse(n[0]) : puissance(n[0], n[1]);
    } else if (nom == "Sqrt") {
      if (!attendus(1)) return tel_quel(appel, args);
      auto demi = fraction(1, 2);
      r = puissance(n[0], *demi);
    } else if (nom == "Sin" || nom == "Cos") {
      if (!attendus(1)) return tel_quel(appel, args);
      r = sinus(n[0], nom == "Cos");
    } else if (nom == "Exp") {
      if (!attendus(1)) return tel_quel(appel, args);
      r = exponentielle(n[0]);
    } else if (nom == "Sign") {
      if (!attendus(1)) return tel_quel(appel, args);
      r = signe(n[0]);
    } else if (nom == "Mod") {
      if (!attendus(2)) return tel_quel(appel, args);
      r = modulo(n[0], n[1]);
    } else if (nom == "N") {
      if (!attendus(1)) return tel_quel(appel, args);
      r = fini(n[0].approche());
    } else if (nom == "Rational") {
      if (!attendus(2)) return tel_quel(appel, args);
      if (n[0].g != nombre::entier || n[1].g != nombre::entier) return tel_quel(appel, args);
      r.n = fraction(n[0].p, n[1].p);
      if (!r.n) r.pourquoi = "division par zero";
    }
    if (!r.n) {
      raison(cite(appel) + " non evalue : " + r.pourquoi);
      return tel_quel(appel, args);
    }
    return valeur_de(*r.n);
  }

  // The values of an iterator from imin to imax by di: imin + k di, as many
  // as (imax - imin) / di + 1, a Real bound counted with a little margin
  // (0.1 steps reach 0.3).
  std::optional<std::vector<valeur>> suite_de(const nombre& debut, const nombre& fin,
                                              const nombre& pas, const expression& appel) {
    if (pas.approche() == 0) {
      raison(cite(appel) + " non evalue : pas nul");
      return std::nullopt;
    }
    // A Real bound or step makes every value Real, as in the host.
    const bool reels = debut.g == nombre::reel || fin.g == nombre::reel || pas.g == nombre::reel;
    double compte = 0;
    if (debut.rationnel_ou_entier() && fin.rationnel_ou_entier() && pas.rationnel_ou_entier()) {
      auto moins_debut = produit_fractions(-1, 1, debut.p, debut.q);
      issue ecart = moins_debut ? ajouter(fin, *moins_debut) : trop_grand();
      auto quotient = ecart.n ? produit_fractions(ecart.n->p, ecart.n->q, pas.q, pas.p)
                              : std::optional<nombre>();
      if (!quotient) {
        raison(cite(appel) + " non evalue : entier ou fraction au-dela de 64 bits");
        return std::nullopt;
      }
      const int64_t k = plancher(quotient->p, quotient->q);
      compte = static_cast<double>(k) + 1;
    } else {
      const double quotient = (fin.approche() - debut.approche()) / pas.approche();
      if (!std::isfinite(quotient)) {
        raison(cite(appel) + " non evalue : bornes non finies");
        return std::nullopt;
      }
      compte = std::floor(quotient + 1e-10 * std::max(1.0, std::fabs(quotient))) + 1;
    }
    if (compte < 0) compte = 0;
    if (!compter_elements(compte > 1e12 ? static_cast<size_t>(1e12) : static_cast<size_t>(compte)))
      return std::nullopt;
    std::vector<valeur> valeurs;
    valeurs.reserve(static_cast<size_t>(compte));
    for (int64_t k = 0; k < static_cast<int64_t>(compte); ++k) {
      if (!etape()) return std::nullopt;
      issue produit = multiplier(entier_de(k), pas);
      issue x = produit.n ? ajouter(debut, *produit.n) : produit;
      if (!x.n) {
        raison(cite(appel) + " non evalue : " + x.pourquoi);
        return std::nullopt;
      }
      valeurs.push_back(valeur_de(reels ? reel_de(x.n->approche()) : *x.n));
    }
    return valeurs;
  }

  // The bounds of Range and of an iterator: {imax}, {imin, imax} or {imin,
  // imax, di}.
  std::optional<std::vector<valeur>> suite_de(const std::vector<nombre>& n,
                                              const expression& appel) {
    const nombre debut = n.size() == 1 ? entier_de(1) : n[0];
    const nombre fin = n.size() == 1 ? n[0] : n[1];
    const nombre pas = n.size() == 3 ? n[2] : entier_de(1);
    return suite_de(debut, fin, pas, appel);
  }

  valeur range(const expression& appel, std::vector<valeur>& args) {
    if (args.empty() || args.size() > 3) {
      raison(cite(appel) + " non evalue : Range attend 1 a 3 arguments");
      return tel_quel(appel, args);
    }
    std::vector<nombre> n;
    for (const valeur& a : args) {
      auto x = numerique(a, appel);
      if (!x) return tel_quel(appel, args);
      n.push_back(*x);
    }
    auto valeurs = suite_de(n, appel);
    if (!valeurs) return abandon ? valeur{} : tel_quel(appel, args);
    valeur v;
    v.g = valeur::liste;
    v.elements = std::move(*valeurs);
    return v;
  }

  // Table[corps, n], Table[corps, {i, imax}], {i, imin, imax}, {i, imin,
  // imax, di}, {i, {valeurs}}, several iterators nesting, the first
  // outermost; the body is evaluated for each value, i bound to it.
  valeur table(const expression& appel) {
    const auto args = appel.arguments();
    if (args.size() < 2) {
      raison(cite(appel) + " non evalue : Table attend un corps et au moins un iterateur");
      return valeur_autre(appel);
    }
    valeur v = iterer(args[0], args.subspan(1), appel);
    if (abandon) return {};
    if (!v_valide_) {
      v_valide_ = true;
      return valeur_autre(appel);
    }
    return v;
  }

  valeur iterer(const expression& corps, std::span<const expression> iterateurs,
                const expression& appel) {
    if (iterateurs.empty()) return evaluer(corps);
    const expression& it = iterateurs[0];
    std::string variable;
    std::vector<valeur> valeurs;
    auto refuser = [&](const std::string& quoi) {
      raison(cite(appel) + " non evalue : " + quoi);
      v_valide_ = false;
      return valeur{};
    };
    std::vector<expression> bornes;
    if (it.est_appel("List") && !it.arguments().empty()) {
      const auto l = it.arguments();
      size_t premier = 0;
      if (l[0].type == sorte::symbole && l.size() >= 2) {
        variable = l[0].texte;
        premier = 1;
      }
      for (size_t i = premier; i < l.size(); ++i) bornes.push_back(l[i]);
    } else {
      bornes.push_back(it);
    }
    if (bornes.empty() || bornes.size() > 3) return refuser("iterateur illisible " + cite(it));
    std::vector<valeur> b;
    for (const expression& x : bornes) {
      b.push_back(evaluer(x));
      if (abandon) return {};
    }
    if (!variable.empty() && b.size() == 1 && b[0].g == valeur::liste) {
      valeurs = b[0].elements;
    } else {
      std::vector<nombre> n;
      for (const valeur& x : b) {
        if (x.g != valeur::nombre_) {
          numerique(x, appel);
          v_valide_ = false;
          return {};
        }
        n.push_back(x.n);
      }
      auto s = suite_de(n, appel);
      if (!s) {
        v_valide_ = false;
        return {};
      }
      valeurs = std::move(*s);
    }
    valeur r;
    r.g = valeur::liste;
    r.elements.reserve(valeurs.size());
    for (valeur& x : valeurs) {
      if (!variable.empty()) locales_.emplace_back(variable, std::move(x));
      r.elements.push_back(iterer(corps, iterateurs.subspan(1), appel));
      if (!variable.empty()) locales_.pop_back();
      if (abandon || !v_valide_) return {};
    }
    return r;
  }

  const valeurs_gardees& gardees_;
  const bornes_calcul& bornes_;
  size_t etapes_ = 0, elements_ = 0;
  bool dans_garde_ = false;
  bool v_valide_ = true;  // false when a Table's iterator could not be read
  std::vector<std::pair<std::string, valeur>> locales_;
};

bool que_des_nombres(const valeur& v) {
  if (v.g == valeur::nombre_) return true;
  if (v.g != valeur::liste) return false;
  for (const valeur& x : v.elements)
    if (!que_des_nombres(x)) return false;
  return true;
}

}  // namespace

resultat_calcul calculer(const expression& e, const valeurs_gardees& gardees,
                         const bornes_calcul& bornes) {
  calcul c(gardees, bornes);
  valeur v = c.evaluer(e);
  if (c.abandon) return {e, cite(e) + " : " + c.pourquoi};
  // Tables nest and kept values go inside others: the result must stay
  // within the nesting every reader and the link accept.
  expression resultat = expression_de(v);
  if (profondeur(resultat) >= profondeur_max)
    return {e, cite(e) + " : resultat imbrique " + std::to_string(profondeur_max) +
                   " fois ou plus, non evalue"};
  return {std::move(resultat), c.pourquoi, que_des_nombres(v)};
}

}  // namespace console
