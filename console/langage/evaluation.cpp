#include "evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <numeric>
#include <span>
#include <unordered_map>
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
  size_t taille = 1;                        // the nodes of its form, bounded

  bool rationnel_ou_entier() const { return g == entier || g == rationnel; }
  bool zero_exact() const { return g == entier && p == 0; }
  double approche() const {
    if (g == reel || g == exact) return x;
    return static_cast<double>(p) / static_cast<double>(q);
  }
};

struct valeur {
  enum genre { autre, nombre_, liste, tableau } g = autre;
  expression e;  // autre: the expression, its arguments evaluated
  nombre n;
  std::vector<valeur> elements;
  // tableau: machine numbers packed, shared with the value it came from
  std::shared_ptr<const tableau_nombres> t;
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
  n.taille = 3;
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
  for (const nombre& a : parties) n.taille += a.taille;
  n.forme = std::make_shared<const expression>(expression::appel(std::move(tete), std::move(args)));
  return n;
}

expression expression_de(const valeur& v) {
  if (v.g == valeur::nombre_) return forme_de(v.n);
  if (v.g == valeur::tableau) return expression::emballe(v.t);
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

issue valeur_absolue(const nombre& a) {
  switch (a.g) {
    case nombre::entier:
      if (a.p == INT64_MIN) return trop_grand();
      return {entier_de(a.p < 0 ? -a.p : a.p), {}};
    case nombre::rationnel: {
      if (a.p == INT64_MIN) return trop_grand();
      auto r = fraction(a.p < 0 ? -a.p : a.p, a.q);
      return r ? issue{r, {}} : trop_grand();
    }
    case nombre::reel:
      return fini(std::fabs(a.x));
    case nombre::exact:
      break;
  }
  if (a.x >= 0) return {a, {}};
  return multiplier(entier_de(-1), a);
}

// Round: the nearest Integer, a half to the even one, as the host rounds.
issue arrondi(const nombre& a) {
  if (a.g == nombre::entier) return {a, {}};
  if (a.g == nombre::rationnel) {
    const int64_t f = plancher(a.p, a.q);
    int64_t reste = a.p % a.q;  // p - f q, in [0, q)
    if (reste < 0) reste += a.q;
    int64_t r = f;
    if (reste > a.q - reste || (reste == a.q - reste && f % 2 != 0)) r = f + 1;
    return {entier_de(r), {}};
  }
  const double v = std::nearbyint(a.approche());
  if (!std::isfinite(v)) return fini(v);
  if (!(std::fabs(v) < 9.2e18)) return trop_grand();
  return {entier_de(static_cast<int64_t>(v)), {}};
}

// ---- the Listable functions on numbers, one at a time ----

// Exact values beyond this many nodes are refused: sums of exact terms
// (E + E + ...) would otherwise grow without end, each term copying the
// form so far.
constexpr size_t taille_exacte_max = 1000;
bool demesure(const issue& r) {
  return r.n && r.n->g == nombre::exact && r.n->taille > taille_exacte_max;
}

issue f_plus(std::span<const nombre> n) {
  issue r{entier_de(0), {}};
  for (const nombre& x : n) {
    r = ajouter(*r.n, x);
    if (!r.n || demesure(r)) break;
  }
  return r;
}
issue f_fois(std::span<const nombre> n) {
  issue r{entier_de(1), {}};
  for (const nombre& x : n) {
    r = multiplier(*r.n, x);
    if (!r.n || demesure(r)) break;
  }
  return r;
}
// a / b is Times[a, Power[b, -1]]: an exact inverse where it can be.
issue f_puissance(std::span<const nombre> n) {
  return n[1].g == nombre::entier && n[1].p == -1 ? inverse(n[0]) : puissance(n[0], n[1]);
}
issue f_racine(std::span<const nombre> n) { return puissance(n[0], *fraction(1, 2)); }
issue f_sin(std::span<const nombre> n) { return sinus(n[0], false); }
issue f_cos(std::span<const nombre> n) { return sinus(n[0], true); }
issue f_exp(std::span<const nombre> n) { return exponentielle(n[0]); }
issue f_signe(std::span<const nombre> n) { return signe(n[0]); }
issue f_mod(std::span<const nombre> n) { return modulo(n[0], n[1]); }
issue f_n(std::span<const nombre> n) { return fini(n[0].approche()); }
issue f_abs(std::span<const nombre> n) { return valeur_absolue(n[0]); }
issue f_round(std::span<const nombre> n) { return arrondi(n[0]); }
issue f_rational(std::span<const nombre> n) {
  if (n[0].g != nombre::entier || n[1].g != nombre::entier) return {};
  issue r{fraction(n[0].p, n[1].p), {}};
  if (!r.n) r.pourquoi = "division par zero";
  return r;
}

// ---- the same on machine numbers, over packed arrays ----

// An element of a packed array, or a scalar beside one: an Integer (i, and
// x its value as a double) or a machine Real (x). Each operation gives what
// the functions above give for such numbers, or false where they would give
// something else (a rational, an exact form, a refusal): the whole
// operation is then made again number by number, which says why.
struct machine {
  bool ent = false;
  int64_t i = 0;
  double x = 0;
};
machine m_entier(int64_t v) { return {true, v, static_cast<double>(v)}; }
machine m_reel(double v) { return {false, 0, v}; }
bool m_fini(double v, machine& r) {
  r = m_reel(v);
  return std::isfinite(v);
}

std::optional<machine> machine_de(const nombre& n) {
  if (n.g == nombre::entier) return m_entier(n.p);
  if (n.g == nombre::reel) return m_reel(n.x);
  return std::nullopt;
}

nombre nombre_de(const machine& m) { return m.ent ? entier_de(m.i) : reel_de(m.x); }

bool m_plus(machine a, machine b, machine& r) {
  if (a.ent && b.ent) {
    int64_t s = 0;
    if (!somme64(a.i, b.i, s)) return false;
    r = m_entier(s);
    return true;
  }
  return m_fini(a.x + b.x, r);
}
bool m_fois(machine a, machine b, machine& r) {
  if ((a.ent && a.i == 0) || (b.ent && b.i == 0)) {
    r = m_entier(0);
    return true;
  }
  if (a.ent && b.ent) {
    int64_t p = 0;
    if (!produit64(a.i, b.i, p)) return false;
    r = m_entier(p);
    return true;
  }
  return m_fini(a.x * b.x, r);
}
bool m_puissance(machine a, machine b, machine& r) {
  if (b.ent) {
    if (b.i == 0) {
      if (a.x == 0) return false;
      r = a.ent ? m_entier(1) : m_reel(1);
      return true;
    }
    if (!a.ent) {
      if (b.i == -1) return a.x != 0 && m_fini(1 / a.x, r);
      return m_fini(std::pow(a.x, static_cast<double>(b.i)), r);
    }
    if (b.i < 0) return false;
    int64_t base = a.i, p = 1;
    for (uint64_t k = static_cast<uint64_t>(b.i); k > 0;) {
      if ((k & 1) && !produit64(p, base, p)) return false;
      k >>= 1;
      if (k > 0 && !produit64(base, base, base)) return false;
    }
    r = m_entier(p);
    return true;
  }
  if (a.x < 0 || (a.x == 0 && b.x < 0)) return false;
  return m_fini(std::pow(a.x, b.x), r);
}
bool m_racine(machine a, machine& r) {
  if (a.x < 0) return false;
  if (!a.ent) return m_fini(std::pow(a.x, 0.5), r);
  const int64_t k = std::llround(std::sqrt(a.x));
  if (k * k != a.i) return false;
  r = m_entier(k);
  return true;
}
bool m_sinus(machine a, bool cosinus, machine& r) {
  if (a.ent) {
    if (a.i != 0) return false;
    r = m_entier(cosinus ? 1 : 0);
    return true;
  }
  return m_fini(cosinus ? std::cos(a.x) : std::sin(a.x), r);
}
bool m_exp(machine a, machine& r) {
  if (a.ent) {
    if (a.i != 0) return false;
    r = m_entier(1);
    return true;
  }
  return m_fini(std::exp(a.x), r);
}
bool m_signe(machine a, machine& r) {
  r = m_entier(a.x > 0 ? 1 : a.x < 0 ? -1 : 0);
  return true;
}
bool m_mod(machine a, machine b, machine& r) {
  if (b.x == 0) return false;
  if (!a.ent || !b.ent) return m_fini(a.x - b.x * std::floor(a.x / b.x), r);
  issue m = modulo(entier_de(a.i), entier_de(b.i));
  if (!m.n || m.n->g != nombre::entier) return false;
  r = m_entier(m.n->p);
  return true;
}
bool m_n(machine a, machine& r) { return m_fini(a.x, r); }
bool m_abs(machine a, machine& r) {
  if (!a.ent) return m_fini(std::fabs(a.x), r);
  if (a.i == INT64_MIN) return false;
  r = m_entier(a.i < 0 ? -a.i : a.i);
  return true;
}
bool m_round(machine a, machine& r) {
  if (a.ent) {
    r = a;
    return true;
  }
  const double v = std::nearbyint(a.x);
  if (!(std::fabs(v) < 9.2e18)) return false;
  r = m_entier(static_cast<int64_t>(v));
  return true;
}

// The operations a packed array goes through in one pass.
enum class operation { aucune, plus, fois, puissance, racine, sin, cos, exp, signe, mod, n, abs,
                       round };

bool m_appliquer(operation o, const machine* a, size_t nb, machine& r) {
  switch (o) {
    case operation::plus:
    case operation::fois: {
      r = a[0];
      for (size_t k = 1; k < nb; ++k)
        if (!(o == operation::plus ? m_plus(r, a[k], r) : m_fois(r, a[k], r))) return false;
      // A lone Real goes through the fold as the host's does: 0 + x, 1 x.
      if (nb == 1 && !r.ent) return m_fini(r.x, r);
      return true;
    }
    case operation::puissance:
      return m_puissance(a[0], a[1], r);
    case operation::racine:
      return m_racine(a[0], r);
    case operation::sin:
      return m_sinus(a[0], false, r);
    case operation::cos:
      return m_sinus(a[0], true, r);
    case operation::exp:
      return m_exp(a[0], r);
    case operation::signe:
      return m_signe(a[0], r);
    case operation::mod:
      return m_mod(a[0], a[1], r);
    case operation::n:
      return m_n(a[0], r);
    case operation::abs:
      return m_abs(a[0], r);
    case operation::round:
      return m_round(a[0], r);
    case operation::aucune:
      break;
  }
  return false;
}

// The results of one packed operation, element after element: Integers
// while they all are, Reals, or Reals among which a few are Integers.
class resultats {
 public:
  explicit resultats(size_t n) : n_(n) {}
  bool poser(const machine& r) {
    if (r.ent) {
      if (etat_ == rien || etat_ == ents) {
        if (etat_ == rien) e_.reserve(n_);
        etat_ = ents;
        e_.push_back(r.i);
        return true;
      }
      if (!exact_en_reel(r.i)) return false;
      exacts_.push_back(x_.size());
      x_.push_back(r.x);
      return true;
    }
    if (etat_ == ents) {
      x_.reserve(n_);
      for (size_t k = 0; k < e_.size(); ++k) {
        if (!exact_en_reel(e_[k])) return false;
        exacts_.push_back(k);
        x_.push_back(static_cast<double>(e_[k]));
      }
      e_.clear();
      e_.shrink_to_fit();
    } else if (etat_ == rien) {
      x_.reserve(n_);
    }
    etat_ = reels;
    x_.push_back(r.x);
    return true;
  }
  std::shared_ptr<tableau_nombres> fin(const std::vector<size_t>& dimensions) {
    auto t = std::make_shared<tableau_nombres>();
    t->dimensions = dimensions;
    if (etat_ == ents) {
      t->g = tableau_nombres::que_entiers;
      t->entiers = std::move(e_);
    } else {
      t->g = exacts_.empty() ? tableau_nombres::que_reels : tableau_nombres::mixte;
      t->reels = std::move(x_);
      t->exacts = std::move(exacts_);
    }
    return t;
  }

 private:
  enum { rien, ents, reels } etat_ = rien;
  size_t n_;
  std::vector<int64_t> e_;
  std::vector<double> x_;
  std::vector<size_t> exacts_;
};

// An operand: a packed array, or a machine number beside it.
struct operande {
  const tableau_nombres* t = nullptr;
  machine s;
  // A scalar of a sum or product that is exact but no machine number (1/1000,
  // Pi): its approximation in s.x goes with Reals, the exact rule with
  // Integers.
  const nombre* exact = nullptr;
  nombre en_nombre(size_t k) const { return exact ? *exact : nombre_de(en(k)); }
  machine en(size_t k) const {
    if (!t) return s;
    if (t->g == tableau_nombres::que_entiers) return m_entier(t->entiers[k]);
    if (t->g == tableau_nombres::mixte && t->entier_en(k))
      return m_entier(static_cast<int64_t>(t->reels[k]));
    return m_reel(t->reels[k]);
  }
};

// Element by element, every case; none when one element is no machine
// number.
std::shared_ptr<tableau_nombres> par_element(operation o, std::span<const operande> a, size_t n,
                                             const std::vector<size_t>& dimensions) {
  for (const operande& x : a)
    if (x.exact) return nullptr;
  resultats r(n);
  std::vector<machine> un(a.size());
  for (size_t k = 0; k < n; ++k) {
    for (size_t j = 0; j < a.size(); ++j) un[j] = a[j].en(k);
    machine m;
    if (!m_appliquer(o, un.data(), un.size(), m) || !r.poser(m)) return nullptr;
  }
  return r.fin(dimensions);
}

// The Integers among the elements of a pass over Reals, made again by the
// exact rule; false when one is no machine number.
bool refaire_exacts(operation o, std::span<const operande> a, tableau_nombres& resultat) {
  double* r = resultat.reels.data();
  std::vector<size_t> positions;
  for (const operande& x : a)
    if (x.t) positions.insert(positions.end(), x.t->exacts.begin(), x.t->exacts.end());
  if (positions.empty()) return true;
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<machine> un(a.size());
  const bool exacts = std::any_of(a.begin(), a.end(), [](const operande& x) { return x.exact; });
  for (size_t k : positions) {
    machine m;
    if (exacts) {
      // A sum or a product with an exact scalar, by the exact rules.
      issue i{entier_de(o == operation::plus ? 0 : 1), {}};
      for (size_t j = 0; j < a.size() && i.n; ++j)
        i = o == operation::plus ? ajouter(*i.n, a[j].en_nombre(k))
                                 : multiplier(*i.n, a[j].en_nombre(k));
      if (!i.n) return false;
      auto x = machine_de(*i.n);
      if (!x) return false;
      m = *x;
    } else {
      for (size_t j = 0; j < a.size(); ++j) un[j] = a[j].en(k);
      if (!m_appliquer(o, un.data(), un.size(), m)) return false;
    }
    r[k] = m.x;
    if (m.ent) {
      if (!exact_en_reel(m.i)) return false;
      resultat.exacts.push_back(k);
    }
  }
  if (!resultat.exacts.empty()) resultat.g = tableau_nombres::mixte;
  return true;
}

// The usual case in one tight loop: arrays of Reals (a few Integers among
// them, made again one by one afterwards) and numbers beside them.
std::shared_ptr<tableau_nombres> en_reels(operation o, std::span<const operande> a, size_t n,
                                          const std::vector<size_t>& dimensions) {
  auto t = std::make_shared<tableau_nombres>();
  t->dimensions = dimensions;
  t->reels.resize(n);
  double* r = t->reels.data();
  double controle = 0;  // stays 0 while every result is finite
  auto colonne = [&](const operande& x) { return x.t ? x.t->reels.data() : nullptr; };
  auto unaire = [&](auto f) {
    const double* x = colonne(a[0]);
    for (size_t k = 0; k < n; ++k) {
      r[k] = f(x[k]);
      controle += r[k] * 0.0;
    }
  };
  switch (o) {
    case operation::plus:
    case operation::fois: {
      bool premier = true;
      for (const operande& x : a) {
        const double* v = colonne(x);
        const double s = x.s.x;
        if (premier) {
          if (v)
            std::copy(v, v + n, r);
          else
            std::fill(r, r + n, s);
          premier = false;
          continue;
        }
        if (o == operation::plus) {
          if (v)
            for (size_t k = 0; k < n; ++k) r[k] += v[k];
          else
            for (size_t k = 0; k < n; ++k) r[k] += s;
        } else {
          if (v)
            for (size_t k = 0; k < n; ++k) r[k] *= v[k];
          else
            for (size_t k = 0; k < n; ++k) r[k] *= s;
        }
      }
      for (size_t k = 0; k < n; ++k) controle += r[k] * 0.0;
      break;
    }
    case operation::puissance: {
      const double b = a[1].s.x;
      if (a[1].s.ent && b == -1)
        unaire([](double x) { return 1 / x; });
      else if (a[1].s.ent)
        unaire([b](double x) { return std::pow(x, b); });
      else
        unaire([b](double x) { return x < 0 ? std::nan("") : std::pow(x, b); });
      break;
    }
    case operation::racine:
      unaire([](double x) { return std::pow(x, 0.5); });
      break;
    case operation::sin:
      unaire([](double x) { return std::sin(x); });
      break;
    case operation::cos:
      unaire([](double x) { return std::cos(x); });
      break;
    case operation::exp:
      unaire([](double x) { return std::exp(x); });
      break;
    case operation::n:
      unaire([](double x) { return x; });
      break;
    case operation::abs:
      unaire([](double x) { return std::fabs(x); });
      break;
    default:
      return nullptr;
  }
  if (controle != 0 || !refaire_exacts(o, a, *t)) return nullptr;
  return t;
}

// Integers and a Real beside them, as 2. Pi k makes its terms: Reals,
// but 0 times a Real is the Integer 0.
std::shared_ptr<tableau_nombres> entiers_par_reel(operation o, std::span<const operande> a,
                                                  size_t n, const std::vector<size_t>& dimensions) {
  if (a.size() != 2 || (o != operation::plus && o != operation::fois)) return nullptr;
  const operande& e = a[0].t ? a[0] : a[1];
  const operande& x = a[0].t ? a[1] : a[0];
  if (!e.t || x.t || x.s.ent || x.exact || e.t->g != tableau_nombres::que_entiers) return nullptr;
  auto t = std::make_shared<tableau_nombres>();
  t->dimensions = dimensions;
  t->reels.resize(n);
  const int64_t* k = e.t->entiers.data();
  const double s = x.s.x;
  double controle = 0;
  double* r = t->reels.data();
  // In the order of the terms: s + k and k + s round alike, s k and k s too.
  if (o == operation::plus)
    for (size_t i = 0; i < n; ++i) r[i] = s + static_cast<double>(k[i]);
  else
    for (size_t i = 0; i < n; ++i) r[i] = s * static_cast<double>(k[i]);
  for (size_t i = 0; i < n; ++i) controle += r[i] * 0.0;
  if (controle != 0) return nullptr;
  if (o == operation::fois) {
    for (size_t i = 0; i < n; ++i)
      if (k[i] == 0) t->exacts.push_back(i);
    if (!t->exacts.empty()) t->g = tableau_nombres::mixte;
  }
  return t;
}

// The operation over packed arrays of one shape and machine numbers; none
// when it must go element by element as numbers.
std::shared_ptr<tableau_nombres> sur_tableaux(operation o, std::span<const operande> a) {
  const tableau_nombres* forme = nullptr;
  bool reels = true;
  for (const operande& x : a) {
    if (!x.t) continue;
    if (forme && x.t->dimensions != forme->dimensions) return nullptr;
    forme = x.t;
    reels = reels && x.t->g != tableau_nombres::que_entiers;
  }
  if (!forme) return nullptr;
  const size_t n = forme->taille();
  bool rapide = reels;
  switch (o) {
    case operation::plus:
      break;
    case operation::fois:
      for (const operande& x : a) rapide = rapide && (x.t || !(x.s.ent && x.s.i == 0));
      break;
    case operation::puissance:
      rapide = rapide && a[0].t && !a[1].t && !(a[1].s.ent && a[1].s.i == 0);
      break;
    case operation::racine:
    case operation::sin:
    case operation::cos:
    case operation::exp:
    case operation::n:
    case operation::abs:
      break;
    default:
      rapide = false;
  }
  if (rapide)
    if (auto t = en_reels(o, a, n, forme->dimensions)) return t;
  if (auto t = entiers_par_reel(o, a, n, forme->dimensions)) return t;
  return par_element(o, a, n, forme->dimensions);
}

struct ligne_fonction;
const ligne_fonction* trouver_fonction(std::string_view nom);
bool tient_ses_arguments(const ligne_fonction& f);

std::string cite(const expression& e) { return citer(e); }

// What the console computes, read from its table of functions so that the
// text never falls behind it.
const std::string& ce_qui_est_calcule();

class calcul {
 public:
  calcul(const valeurs_gardees& gardees, const bornes_calcul& bornes)
      : gardees_(gardees), bornes_(bornes) {}

  std::string pourquoi;
  bool abandon = false;

  valeur evaluer(const expression& e) {
    if (!etape()) return {};
    if (e.tableau) {
      if (!compter_elements(e.tableau->taille()) || !compter_octets(e.tableau->octets()))
        return {};
      valeur v;
      v.g = valeur::tableau;
      v.t = e.tableau;
      return v;
    }
    switch (e.type) {
      case sorte::entier: {
        if (auto v = e.valeur_entiere()) return valeur_de(entier_de(*v));
        return valeur_autre(e);
      }
      case sorte::reel:
        return valeur_de(reel_de(e.reel));
      case sorte::chaine:
        if (!compter_octets(e.texte.size())) return {};
        return valeur_autre(e);
      case sorte::symbole:
        return symbole(e);
      case sorte::fonction:
        break;
    }
    const std::string nom = e.nom_tete();
    const ligne_fonction* f = trouver_fonction(nom);
    std::vector<valeur> args;
    if (f && tient_ses_arguments(*f)) return appeler(*f, e, args);
    args.reserve(e.parties.size() - 1);
    for (const expression& a : e.arguments()) {
      args.push_back(evaluer(a));
      if (abandon) return {};
    }
    if (nom == "List") {
      if (!compter_elements(args.size())) return {};
      return tasser(std::move(args));
    }
    if (f) return appeler(*f, e, args);
    return tel_quel(e, args);
  }

  valeur appeler(const ligne_fonction& f, const expression& appel, std::vector<valeur>& args);

  // ---- the functions that are not Listable (rows of the table) ----
  valeur table(const expression& appel, std::vector<valeur>& args);
  valeur range(const expression& appel, std::vector<valeur>& args);
  valeur longueur(const expression& appel, std::vector<valeur>& args);
  valeur dimensions(const expression& appel, std::vector<valeur>& args);
  valeur minimum(const expression& appel, std::vector<valeur>& args) {
    return extremum(appel, args, false);
  }
  valeur maximum(const expression& appel, std::vector<valeur>& args) {
    return extremum(appel, args, true);
  }
  valeur total(const expression& appel, std::vector<valeur>& args);
  valeur moyenne(const expression& appel, std::vector<valeur>& args);
  valeur transposee(const expression& appel, std::vector<valeur>& args);
  valeur joindre(const expression& appel, std::vector<valeur>& args);
  valeur partie(const expression& appel, std::vector<valeur>& args);
  valeur non_calculee(const expression& appel, std::vector<valeur>& args) {
    raison(appel.nom_tete() + " : fonction que la console n'evalue pas (elle evalue " +
           ce_qui_est_calcule() + ")");
    return tel_quel(appel, args);
  }

  valeur appliquer(const ligne_fonction& f, const expression& appel, std::vector<valeur>& args);
  // A call with more or fewer arguments than its row takes: as typed, said so.
  valeur mal_compte(const ligne_fonction& f, const expression& appel,
                    const std::vector<valeur>& args);
  std::optional<valeur> pas_a_pas(const ligne_fonction& f, const std::vector<valeur>& args);

 private:
  bool etape(size_t n = 1) {
    if (abandon) return false;
    etapes_ += n;
    if (etapes_ > bornes_.etapes_max) {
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

  bool compter_octets(size_t n) {
    octets_ += n;
    if (octets_ > bornes_.octets_max) {
      abandon = true;
      pourquoi = "valeurs trop grandes (plus de " + std::to_string(bornes_.octets_max >> 20) +
                 " Mo), non evalue";
    }
    return !abandon;
  }

  static size_t taille(const valeur& v) {
    if (v.g == valeur::tableau) return v.t->taille();
    size_t n = v.elements.size();
    for (const valeur& x : v.elements)
      if (x.g == valeur::liste || x.g == valeur::tableau) n += taille(x);
    return n;
  }

  static size_t octets_de(const valeur& v) {
    switch (v.g) {
      case valeur::tableau:
        return v.t->octets();
      case valeur::liste: {
        size_t n = sizeof(valeur) * v.elements.size();
        for (const valeur& x : v.elements) n += octets_de(x);
        return n;
      }
      case valeur::autre:
        return octets(v.e);
      case valeur::nombre_:
        break;
    }
    return sizeof(valeur);
  }

  void raison(std::string r) {
    if (pourquoi.empty()) pourquoi = std::move(r);
  }

  // A copy of a list costs as much as the list: counted.
  bool compter_copie(const valeur& v) {
    return compter_elements(taille(v)) && compter_octets(octets_de(v));
  }

  valeur symbole(const expression& e) {
    for (auto i = locales_.rbegin(); i != locales_.rend(); ++i)
      if (i->first == e.texte) {
        if (!compter_copie(i->second)) return {};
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
        if (abandon || !compter_copie(v)) return {};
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
    if (v.g == valeur::liste || v.g == valeur::tableau)
      qui = "une liste la ou un nombre est attendu";
    else if (v.e.type == sorte::symbole)
      qui = citer(v.e.texte, 40) + " n'a pas de valeur";
    else if (v.e.type == sorte::entier)
      qui = "entier au-dela de 64 bits";
    else
      qui = cite(v.e) + " n'est pas un nombre";
    raison(cite(appel) + " non evalue : " + qui);
    return std::nullopt;
  }

  std::optional<std::vector<nombre>> numeriques(const std::vector<valeur>& args,
                                                const expression& appel) {
    std::vector<nombre> n;
    n.reserve(args.size());
    for (const valeur& a : args) {
      auto x = numerique(a, appel);
      if (!x) return std::nullopt;
      n.push_back(*x);
    }
    return n;
  }

  valeur tel_quel(const expression& appel, const std::vector<valeur>& args) {
    std::vector<expression> parties;
    parties.reserve(args.size());
    for (const valeur& a : args) parties.push_back(expression_de(a));
    return valeur_autre(expression::appel(appel.tete(), std::move(parties)));
  }

  static bool est_liste(const valeur& v) { return v.g == valeur::liste || v.g == valeur::tableau; }
  static size_t longueur_de(const valeur& v) {
    return v.g == valeur::tableau ? v.t->longueur() : v.elements.size();
  }

  static valeur element_de(const valeur& v, size_t k) {
    if (v.g == valeur::liste) return v.elements[k];
    const tableau_nombres& t = *v.t;
    if (t.dimensions.size() == 1) return valeur_de(nombre_de(operande{&t, {}}.en(k)));
    return tableau_de(t.element(k).tableau);
  }

  // The elements of level 1 of a list, one value each.
  static std::vector<valeur> deballer(const valeur& v) {
    if (v.g == valeur::liste) return v.elements;
    std::vector<valeur> r;
    r.reserve(v.t->longueur());
    for (size_t k = 0; k < v.t->longueur(); ++k) r.push_back(element_de(v, k));
    return r;
  }

  // A list of values, packed when they are all machine numbers or packed
  // arrays of one shape.
  static valeur tasser(std::vector<valeur> elements) {
    bool nombres = !elements.empty(), tableaux = !elements.empty();
    for (const valeur& x : elements) {
      nombres = nombres && x.g == valeur::nombre_ &&
                (x.n.g == nombre::entier || x.n.g == nombre::reel);
      tableaux = tableaux && x.g == valeur::tableau;
    }
    if (nombres) {
      resultats r(elements.size());
      bool ok = true;
      for (const valeur& x : elements) ok = ok && r.poser(*machine_de(x.n));
      if (ok) {
        valeur v;
        v.g = valeur::tableau;
        v.t = r.fin({elements.size()});
        return v;
      }
    } else if (tableaux) {
      std::vector<expression> l;
      l.reserve(elements.size());
      for (const valeur& x : elements) l.push_back(expression::emballe(x.t));
      expression e = expression::liste(std::move(l));
      if (e.tableau) {
        valeur v;
        v.g = valeur::tableau;
        v.t = e.tableau;
        return v;
      }
    }
    valeur v;
    v.g = valeur::liste;
    v.elements = std::move(elements);
    return v;
  }

  // A list of Integers (Dimensions' reply): packed, or {}.
  static valeur entiers_de(std::vector<expression> d) {
    expression e = expression::liste(std::move(d));
    if (e.tableau) return tableau_de(e.tableau);
    valeur v;
    v.g = valeur::liste;
    return v;
  }

  static valeur tableau_de(std::shared_ptr<const tableau_nombres> t) {
    valeur v;
    v.g = valeur::tableau;
    v.t = std::move(t);
    return v;
  }

  valeur un_nombre(const issue& r, const expression& appel, const std::vector<valeur>& args) {
    if (!r.n) {
      if (!r.pourquoi.empty()) raison(cite(appel) + " non evalue : " + r.pourquoi);
      return tel_quel(appel, args);
    }
    if (demesure(r)) {
      abandon = true;
      pourquoi = "valeur exacte de plus de " + std::to_string(taille_exacte_max) +
                 " termes, non evaluee (N[...] ou un reel en fait un nombre)";
      return {};
    }
    return valeur_de(*r.n);
  }

  std::optional<valeur> suite_de(const nombre& debut, const nombre& fin, const nombre& pas,
                                 const expression& appel);
  std::optional<valeur> suite_de(const std::vector<nombre>& n, const expression& appel) {
    const nombre debut = n.size() == 1 ? entier_de(1) : n[0];
    const nombre fin = n.size() == 1 ? n[0] : n[1];
    const nombre pas = n.size() == 3 ? n[2] : entier_de(1);
    return suite_de(debut, fin, pas, appel);
  }

  valeur iterer(const expression& corps, std::span<const expression> iterateurs,
                const expression& appel);
  bool vectorisable(const expression& corps, const std::string& variable, int profondeur);
  valeur extremum(const expression& appel, std::vector<valeur>& args, bool plus_grand);
  std::optional<valeur> partie_de(const valeur& v, std::span<const valeur> indices,
                                  const expression& appel);
  std::optional<std::vector<size_t>> places_de(const valeur& i, size_t n, const expression& appel);
  std::optional<valeur> parties_choisies(const valeur& v, const std::vector<size_t>& places,
                                         std::span<const valeur> reste, const expression& appel);
  void hors(int64_t k, size_t n, const expression& appel);
  valeur relire(const expression& e) {
    const bool avant = dans_garde_;
    dans_garde_ = true;
    valeur v = evaluer(e);
    dans_garde_ = avant;
    return v;
  }

  const valeurs_gardees& gardees_;
  const bornes_calcul& bornes_;
  size_t etapes_ = 0, elements_ = 0, octets_ = 0;
  bool dans_garde_ = false;
  bool v_valide_ = true;  // false when a Table's iterator could not be read
  std::vector<std::pair<std::string, valeur>> locales_;
};

// The evaluator's functions, one row each: the Listable ones by their rule
// on numbers and their packed operation, the others by their member.
struct ligne_fonction {
  std::string_view nom;
  int min = 0, max = -1;  // argument counts; -1: any
  issue (*nombres)(std::span<const nombre>) = nullptr;
  operation sur_tableau = operation::aucune;
  valeur (calcul::*autre)(const expression&, std::vector<valeur>&) = nullptr;
  // Its arguments are not evaluated first (Table binds its iterator).
  bool tient = false;
};

const ligne_fonction table_fonctions[] = {
    {"Plus", 0, -1, f_plus, operation::plus},
    {"Times", 0, -1, f_fois, operation::fois},
    {"Power", 2, 2, f_puissance, operation::puissance},
    {"Sqrt", 1, 1, f_racine, operation::racine},
    {"Sin", 1, 1, f_sin, operation::sin},
    {"Cos", 1, 1, f_cos, operation::cos},
    {"Exp", 1, 1, f_exp, operation::exp},
    {"Sign", 1, 1, f_signe, operation::signe},
    {"Mod", 2, 2, f_mod, operation::mod},
    {"N", 1, 1, f_n, operation::n},
    {"Abs", 1, 1, f_abs, operation::abs},
    {"Round", 1, 1, f_round, operation::round},
    {"Rational", 2, 2, f_rational},
    {"Table", 0, -1, nullptr, operation::aucune, &calcul::table, true},
    {"Range", 1, 3, nullptr, operation::aucune, &calcul::range},
    {"Length", 1, 1, nullptr, operation::aucune, &calcul::longueur},
    {"Dimensions", 1, 1, nullptr, operation::aucune, &calcul::dimensions},
    {"Min", 0, -1, nullptr, operation::aucune, &calcul::minimum},
    {"Max", 0, -1, nullptr, operation::aucune, &calcul::maximum},
    {"Total", 1, 1, nullptr, operation::aucune, &calcul::total},
    {"Mean", 1, 1, nullptr, operation::aucune, &calcul::moyenne},
    {"Transpose", 1, 1, nullptr, operation::aucune, &calcul::transposee},
    {"Join", 0, -1, nullptr, operation::aucune, &calcul::joindre},
    {"Part", 1, -1, nullptr, operation::aucune, &calcul::partie},
    // Functions a lab may write that the host computes and this console
    // does not: said so rather than left silently.
    {"Log", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Tan", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"ArcSin", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"ArcCos", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"ArcTan", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Floor", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Ceiling", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"If", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Sum", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Do", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Flatten", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Reverse", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Sinh", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Cosh", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Tanh", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"UnitStep", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"SquareWave", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"TriangleWave", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"SawtoothWave", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Array", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"ConstantArray", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"RandomReal", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Take", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Drop", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Append", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Prepend", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Quotient", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Accumulate", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Dot", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Boole", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Piecewise", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
    {"Function", 0, -1, nullptr, operation::aucune, &calcul::non_calculee},
};

bool tient_ses_arguments(const ligne_fonction& f) { return f.tient; }

const std::string& ce_qui_est_calcule() {
  static const std::string texte = [] {
    // The operators and Part are written as the lab types them.
    std::string t = "+ - * / ^, les listes et leurs parties [[ ]], Pi";
    std::vector<std::string_view> noms;
    for (const ligne_fonction& f : table_fonctions)
      if (f.autre != &calcul::non_calculee && f.nom != "Plus" && f.nom != "Times" &&
          f.nom != "Power" && f.nom != "Rational" && f.nom != "Part")
        noms.push_back(f.nom);
    for (size_t i = 0; i < noms.size(); ++i)
      (t += i + 1 == noms.size() ? " et " : ", ") += noms[i];
    return t;
  }();
  return texte;
}

const ligne_fonction* trouver_fonction(std::string_view nom) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const ligne_fonction*> m;
    for (const ligne_fonction& f : table_fonctions) m.emplace(f.nom, &f);
    return m;
  }();
  auto i = index.find(nom);
  return i == index.end() ? nullptr : i->second;
}

bool compte_juste(const ligne_fonction& f, size_t n) {
  return n >= static_cast<size_t>(f.min) && (f.max < 0 || n <= static_cast<size_t>(f.max));
}

valeur calcul::mal_compte(const ligne_fonction& f, const expression& appel,
                          const std::vector<valeur>& args) {
  const std::string attendu = f.min == f.max ? std::to_string(f.min)
                              : f.max < 0    ? "au moins " + std::to_string(f.min)
                                          : std::to_string(f.min) + " a " + std::to_string(f.max);
  raison(cite(appel) + " non evalue : " + std::string(f.nom) + " attend " + attendu +
         (f.max == 1 && f.min == 1 ? " argument" : " arguments"));
  return tel_quel(appel, args);
}

// The heads an iterator's body may be made of where it is evaluated once
// over the whole packed iterator: the functions that thread over lists in
// one pass.
bool listable(std::string_view nom) {
  const ligne_fonction* f = trouver_fonction(nom);
  return f && f->sur_tableau != operation::aucune;
}

valeur calcul::appeler(const ligne_fonction& f, const expression& appel,
                       std::vector<valeur>& args) {
  if (f.nombres) return appliquer(f, appel, args);
  if (!compte_juste(f, args.size())) return mal_compte(f, appel, args);
  return (this->*f.autre)(appel, args);
}

// A sum or a product over packed arrays and exact numbers, in the order of
// its terms: the numbers before the first array make one number, then each
// term is one pass (2. Pi k/1000: 2. Pi, then k, then 1/1000). None when a
// term is neither, or the exact rules need the numbers one by one.
std::optional<valeur> calcul::pas_a_pas(const ligne_fonction& f, const std::vector<valeur>& args) {
  const bool plus = f.sur_tableau == operation::plus;
  for (const valeur& a : args)
    if (a.g != valeur::tableau && a.g != valeur::nombre_) return std::nullopt;
  std::optional<nombre> scalaire = entier_de(plus ? 0 : 1);
  std::shared_ptr<const tableau_nombres> t;
  for (const valeur& a : args) {
    if (!t && a.g == valeur::nombre_) {
      issue i = plus ? ajouter(*scalaire, a.n) : multiplier(*scalaire, a.n);
      if (!i.n) return std::nullopt;
      scalaire = i.n;
      continue;
    }
    operande o[2];
    if (!t) {
      // The first array, with the number made so far.
      auto m = machine_de(*scalaire);
      if (!m) return std::nullopt;
      o[0].s = *m;
      o[1].t = a.t.get();
    } else {
      o[0].t = t.get();
      if (a.g == valeur::tableau) {
        o[1].t = a.t.get();
      } else if (auto m = machine_de(a.n)) {
        o[1].s = *m;
      } else {
        if (a.n.zero_exact()) return std::nullopt;
        o[1].s = m_reel(a.n.approche());
        o[1].exact = &a.n;
      }
    }
    if (o[1].t && o[0].t && o[0].t->dimensions != o[1].t->dimensions) return std::nullopt;
    if (!etape((o[0].t ? o[0].t : o[1].t)->taille())) return std::nullopt;
    auto r = sur_tableaux(f.sur_tableau, o);
    if (!r) return std::nullopt;
    t = std::move(r);
  }
  return tableau_de(std::move(t));
}

valeur calcul::appliquer(const ligne_fonction& f, const expression& appel,
                         std::vector<valeur>& args) {
  // Listable, as in the host: a list argument is threaded over, the other
  // arguments going with each of its elements.
  size_t longueur = 0;
  bool listes = false, tableaux = true;
  for (const valeur& a : args) {
    if (!est_liste(a)) {
      tableaux = tableaux && a.g == valeur::nombre_ && machine_de(a.n);
      continue;
    }
    tableaux = tableaux && a.g == valeur::tableau;
    if (listes && longueur_de(a) != longueur) {
      raison(cite(appel) + " non evalue : listes de longueurs differentes (" +
             std::to_string(longueur) + " et " + std::to_string(longueur_de(a)) + ")");
      return tel_quel(appel, args);
    }
    listes = true;
    longueur = longueur_de(a);
  }
  const bool compte = compte_juste(f, args.size());
  if (listes && !tableaux && (f.sur_tableau == operation::plus || f.sur_tableau == operation::fois))
    if (auto r = pas_a_pas(f, args)) return std::move(*r);
  if (listes && tableaux && compte && f.sur_tableau != operation::aucune) {
    // Machine numbers in one pass; element by element below when the
    // pass finds one the exact rules must decide.
    std::vector<operande> o;
    o.reserve(args.size());
    size_t n = 0;
    for (const valeur& a : args) {
      if (a.g == valeur::tableau) {
        o.push_back({a.t.get(), {}});
        n = a.t->taille();
      } else {
        o.push_back({nullptr, *machine_de(a.n)});
      }
    }
    if (!etape(n)) return {};
    if (auto t = sur_tableaux(f.sur_tableau, o)) return tableau_de(std::move(t));
  }
  if (listes) {
    std::vector<std::vector<valeur>> elements(args.size());
    for (size_t j = 0; j < args.size(); ++j)
      if (est_liste(args[j])) elements[j] = deballer(args[j]);
    std::vector<valeur> r;
    r.reserve(longueur);
    std::vector<valeur> un(args.size());
    for (size_t i = 0; i < longueur; ++i) {
      if (!etape()) return {};
      for (size_t j = 0; j < args.size(); ++j)
        un[j] = est_liste(args[j]) ? std::move(elements[j][i]) : args[j];
      r.push_back(appliquer(f, appel, un));
      if (abandon) return {};
    }
    return tasser(std::move(r));
  }
  auto n = numeriques(args, appel);
  if (!n) return tel_quel(appel, args);
  if (!compte) return mal_compte(f, appel, args);
  return un_nombre(f.nombres(*n), appel, args);
}

// The values of an iterator from imin to imax by di: imin + k di, as many
// as (imax - imin) / di + 1, a Real bound counted with a little margin
// (0.1 steps reach 0.3). Machine numbers are packed as they are made.
std::optional<valeur> calcul::suite_de(const nombre& debut, const nombre& fin, const nombre& pas,
                                       const expression& appel) {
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
  // Counted before the double becomes a count: beyond the bound it may
  // exceed what a size_t holds (32 bits on Windows).
  if (compte > static_cast<double>(bornes_.elements_max)) {
    compter_elements(bornes_.elements_max + 1);
    return std::nullopt;
  }
  if (!compter_elements(static_cast<size_t>(compte)))
    return std::nullopt;
  const auto n = static_cast<size_t>(compte);
  if (!etape(n)) return std::nullopt;
  auto d = machine_de(debut), p = machine_de(pas);
  if (n > 0 && d && p && d->ent && p->ent && !reels) {
    // Integers: debut + k pas, each checked against 64 bits.
    auto t = std::make_shared<tableau_nombres>();
    t->g = tableau_nombres::que_entiers;
    t->dimensions = {n};
    t->entiers.resize(n);
    bool ok = true;
    int64_t x = d->i;
    for (size_t k = 0; k < n && ok; ++k) {
      t->entiers[k] = x;
      ok = k + 1 == n || somme64(x, p->i, x);
    }
    if (ok) return tableau_de(std::move(t));
  }
  if (n > 0 && d && p) {
    // debut + k pas, as the exact rules make it for machine numbers.
    resultats r(n);
    bool ok = true;
    for (size_t k = 0; k < n && ok; ++k) {
      machine produit, x;
      ok = m_fois(m_entier(static_cast<int64_t>(k)), *p, produit) && m_plus(*d, produit, x);
      if (ok && reels && x.ent) x = m_reel(x.x);
      ok = ok && r.poser(x);
    }
    if (ok) return tableau_de(r.fin({n}));
  }
  std::vector<valeur> valeurs;
  valeurs.reserve(n);
  for (int64_t k = 0; k < static_cast<int64_t>(n); ++k) {
    issue produit = multiplier(entier_de(k), pas);
    issue x = produit.n ? ajouter(debut, *produit.n) : produit;
    if (!x.n) {
      raison(cite(appel) + " non evalue : " + x.pourquoi);
      return std::nullopt;
    }
    valeurs.push_back(valeur_de(reels ? reel_de(x.n->approche()) : *x.n));
  }
  return tasser(std::move(valeurs));
}

valeur calcul::range(const expression& appel, std::vector<valeur>& args) {
  auto n = numeriques(args, appel);
  if (!n) return tel_quel(appel, args);
  auto valeurs = suite_de(*n, appel);
  if (!valeurs) return abandon ? valeur{} : tel_quel(appel, args);
  return std::move(*valeurs);
}

// Table[corps, n], Table[corps, {i, imax}], {i, imin, imax}, {i, imin,
// imax, di}, {i, {valeurs}}, several iterators nesting, the first
// outermost; the body is evaluated for each value, i bound to it.
valeur calcul::table(const expression& appel, std::vector<valeur>&) {
  const auto args = appel.arguments();
  if (args.size() < 2) {
    raison(cite(appel) + " non evalue : Table attend un corps et au moins un iterateur");
    return valeur_autre(appel);
  }
  // Each iterator adds a level to the result: refused before any is read
  // beyond the nesting every reader takes.
  if (args.size() > static_cast<size_t>(profondeur_max)) {
    abandon = true;
    pourquoi = "resultat imbrique " + std::to_string(profondeur_max) + " fois ou plus, non evalue";
    return {};
  }
  valeur v = iterer(args[0], args.subspan(1), appel);
  if (abandon) return {};
  if (!v_valide_) {
    v_valide_ = true;
    return valeur_autre(appel);
  }
  return v;
}

bool calcul::vectorisable(const expression& corps, const std::string& variable, int profondeur) {
  if (profondeur > profondeur_max) return false;
  switch (corps.type) {
    case sorte::entier:
    case sorte::reel:
      return true;
    case sorte::chaine:
      return false;
    case sorte::symbole: {
      if (corps.texte == variable || corps.texte == "Pi" || corps.texte == "E") return true;
      for (auto i = locales_.rbegin(); i != locales_.rend(); ++i)
        if (i->first == corps.texte) return i->second.g == valeur::nombre_;
      if (!gardees_ || dans_garde_) return false;
      auto g = gardees_(corps.texte);
      return g && (g->type == sorte::entier || g->type == sorte::reel);
    }
    case sorte::fonction:
      break;
  }
  if (corps.tableau || !listable(corps.nom_tete())) return false;
  for (const expression& a : corps.arguments())
    if (!vectorisable(a, variable, profondeur + 1)) return false;
  return true;
}

valeur calcul::iterer(const expression& corps, std::span<const expression> iterateurs,
                      const expression& appel) {
  if (iterateurs.empty()) return evaluer(corps);
  const expression& it = iterateurs[0];
  std::string variable;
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
  valeur valeurs;
  if (!variable.empty() && b.size() == 1 && est_liste(b[0])) {
    valeurs = std::move(b[0]);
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
  const size_t n = longueur_de(valeurs);
  // The innermost body once over the whole packed iterator, when it is made
  // only of what threads over a list: the same values, in one pass each.
  if (iterateurs.size() == 1 && valeurs.g == valeur::tableau && n > 1 && !variable.empty() &&
      vectorisable(corps, variable, 0)) {
    locales_.emplace_back(variable, valeurs);
    valeur r = evaluer(corps);
    locales_.pop_back();
    if (abandon) return {};
    if (est_liste(r) && longueur_de(r) == n) return r;
    if (r.g == valeur::nombre_) return tasser(std::vector<valeur>(n, r));
  }
  std::vector<valeur> elements = deballer(valeurs);
  std::vector<valeur> r;
  r.reserve(n);
  for (valeur& x : elements) {
    if (!variable.empty()) locales_.emplace_back(variable, std::move(x));
    r.push_back(iterer(corps, iterateurs.subspan(1), appel));
    if (!variable.empty()) locales_.pop_back();
    if (abandon || !v_valide_) return {};
  }
  return tasser(std::move(r));
}

// ---- list functions ----

valeur calcul::longueur(const expression&, std::vector<valeur>& args) {
  const valeur& v = args[0];
  if (est_liste(v)) return valeur_de(entier_de(static_cast<int64_t>(longueur_de(v))));
  if (v.g == valeur::nombre_) {
    // Rationals are atoms for the host; an exact form counts its terms.
    if (v.n.g != nombre::exact) return valeur_de(entier_de(0));
    return valeur_de(entier_de(static_cast<int64_t>(forme_de(v.n).arguments().size())));
  }
  return valeur_de(entier_de(static_cast<int64_t>(v.e.arguments().size())));
}

valeur calcul::dimensions(const expression&, std::vector<valeur>& args) {
  const expression e = expression_de(args[0]);
  std::vector<expression> d;
  if (e.tableau) {
    for (size_t n : e.tableau->dimensions) d.push_back(expression::entier(static_cast<int64_t>(n)));
    return entiers_de(std::move(d));
  }
  // Level by level while every node has the head and the length of the
  // first; no deeper than the nesting any value has.
  std::vector<const expression*> niveau{&e};
  while (!niveau.empty() && niveau.front()->type == sorte::fonction &&
         d.size() < static_cast<size_t>(profondeur_max)) {
    const expression& premier = *niveau.front();
    const size_t n = premier.arguments().size();
    std::vector<const expression*> suivant;
    for (const expression* x : niveau) {
      if (x->type != sorte::fonction || !(x->tete() == premier.tete()) ||
          x->arguments().size() != n)
        return entiers_de(std::move(d));
      if (x->tableau) {
        // The rest is the packed block's own shape.
        std::vector<expression> r = d;
        for (size_t k : x->tableau->dimensions) r.push_back(expression::entier(static_cast<int64_t>(k)));
        bool pareils = true;
        for (const expression* y : niveau)
          pareils = pareils && y->tableau && y->tableau->dimensions == x->tableau->dimensions;
        if (pareils) return entiers_de(std::move(r));
        return entiers_de(std::move(d));
      }
      for (const expression& a : x->arguments()) suivant.push_back(&a);
    }
    d.push_back(expression::entier(static_cast<int64_t>(n)));
    if (n == 0) break;
    niveau = std::move(suivant);
  }
  return entiers_de(std::move(d));
}

valeur calcul::extremum(const expression& appel, std::vector<valeur>& args, bool plus_grand) {
  // Every number of the arguments, lists flattened, the first of the
  // extreme ones kept as it is (an Integer stays one).
  std::optional<nombre> meilleur;
  bool illisible = false;
  auto voir = [&](const nombre& x) {
    if (!meilleur) {
      meilleur = x;
      return;
    }
    const bool mieux = x.g == nombre::entier && meilleur->g == nombre::entier
                           ? (plus_grand ? x.p > meilleur->p : x.p < meilleur->p)
                           : (plus_grand ? x.approche() > meilleur->approche()
                                         : x.approche() < meilleur->approche());
    if (mieux) meilleur = x;
  };
  std::vector<const valeur*> pile;
  for (const valeur& a : args) pile.push_back(&a);
  std::reverse(pile.begin(), pile.end());
  while (!pile.empty() && !illisible) {
    const valeur& v = *pile.back();
    pile.pop_back();
    if (v.g == valeur::nombre_) {
      voir(v.n);
    } else if (v.g == valeur::liste) {
      for (auto i = v.elements.rbegin(); i != v.elements.rend(); ++i) pile.push_back(&*i);
    } else if (v.g == valeur::tableau) {
      const tableau_nombres& t = *v.t;
      if (!etape(t.taille())) return {};
      size_t k_meilleur = 0;
      for (size_t k = 1; k < t.taille(); ++k) {
        const bool mieux =
            t.g == tableau_nombres::que_entiers
                ? (plus_grand ? t.entiers[k] > t.entiers[k_meilleur]
                              : t.entiers[k] < t.entiers[k_meilleur])
                : (plus_grand ? t.reels[k] > t.reels[k_meilleur] : t.reels[k] < t.reels[k_meilleur]);
        if (mieux) k_meilleur = k;
      }
      voir(nombre_de(operande{&t, {}}.en(k_meilleur)));
    } else {
      numerique(v, appel);
      illisible = true;
    }
  }
  if (illisible) return tel_quel(appel, args);
  if (!meilleur) {
    raison(cite(appel) + " non evalue : aucun nombre (le resultat serait infini)");
    return tel_quel(appel, args);
  }
  if (meilleur->g == nombre::reel && !std::isfinite(meilleur->x)) {
    raison(cite(appel) + " non evalue : resultat non fini (infini ou indetermine), refuse");
    return tel_quel(appel, args);
  }
  return valeur_de(*meilleur);
}

valeur calcul::total(const expression& appel, std::vector<valeur>& args) {
  const valeur& v = args[0];
  if (!est_liste(v)) {
    raison(cite(appel) + " non evalue : Total attend une liste");
    return tel_quel(appel, args);
  }
  if (longueur_de(v) == 0) return valeur_de(entier_de(0));
  static const ligne_fonction& plus = *trouver_fonction("Plus");
  if (v.g == valeur::tableau && v.t->dimensions.size() == 1) {
    // Added in order, as Plus adds its terms.
    const tableau_nombres& t = *v.t;
    if (!etape(t.taille())) return {};
    machine somme = m_entier(0);
    bool ok = true;
    if (t.g == tableau_nombres::que_reels) {
      double s = 0;
      for (double x : t.reels) s += x;
      ok = m_fini(s, somme);
    } else {
      operande o{&t, {}};
      for (size_t k = 0; k < t.taille() && ok; ++k) ok = m_plus(somme, o.en(k), somme);
    }
    if (ok) return valeur_de(nombre_de(somme));
  }
  std::vector<valeur> termes = deballer(v);
  return appliquer(plus, appel, termes);
}

valeur calcul::moyenne(const expression& appel, std::vector<valeur>& args) {
  const valeur& v = args[0];
  if (!est_liste(v) || longueur_de(v) == 0) {
    raison(cite(appel) + " non evalue : Mean attend une liste non vide");
    return tel_quel(appel, args);
  }
  const auto n = static_cast<int64_t>(longueur_de(v));
  valeur somme = total(appel, args);
  if (abandon) return {};
  // Total / n, element by element: exact where the total is (the mean of
  // Integers is a Rational), a Real divided as the host divides it.
  auto diviser = [&](const nombre& x) -> issue {
    if (x.g == nombre::reel) return fini(x.x / static_cast<double>(n));
    auto inverse_n = fraction(1, n);
    return multiplier(x, *inverse_n);
  };
  std::vector<valeur*> pile{&somme};
  while (!pile.empty()) {
    valeur& x = *pile.back();
    pile.pop_back();
    if (x.g == valeur::tableau) {
      if (x.t->g == tableau_nombres::que_reels) {
        auto t = std::make_shared<tableau_nombres>(*x.t);
        for (double& y : t->reels) y /= static_cast<double>(n);
        x.t = std::move(t);
        continue;
      }
      x.elements = deballer(x);
      x.g = valeur::liste;
      x.t.reset();
    }
    if (x.g == valeur::liste) {
      for (valeur& y : x.elements) pile.push_back(&y);
      continue;
    }
    if (x.g != valeur::nombre_) {
      numerique(x, appel);
      return tel_quel(appel, args);
    }
    issue r = diviser(x.n);
    if (!r.n) {
      raison(cite(appel) + " non evalue : " + r.pourquoi);
      return tel_quel(appel, args);
    }
    x.n = *r.n;
  }
  if (somme.g == valeur::liste) return tasser(std::move(somme.elements));
  return somme;
}

valeur calcul::transposee(const expression& appel, std::vector<valeur>& args) {
  const valeur& v = args[0];
  if (!est_liste(v)) {
    raison(cite(appel) + " non evalue : Transpose attend une matrice");
    return tel_quel(appel, args);
  }
  if (v.g == valeur::tableau && v.t->dimensions.size() == 1) return v;
  if (v.g == valeur::tableau && v.t->dimensions.size() == 2) {
    const tableau_nombres& t = *v.t;
    const size_t l = t.dimensions[0], c = t.dimensions[1];
    if (!etape(t.taille())) return {};
    auto r = std::make_shared<tableau_nombres>();
    r->g = t.g;
    r->dimensions = {c, l};
    if (t.g == tableau_nombres::que_entiers) {
      r->entiers.resize(t.taille());
      for (size_t i = 0; i < l; ++i)
        for (size_t j = 0; j < c; ++j) r->entiers[j * l + i] = t.entiers[i * c + j];
    } else {
      r->reels.resize(t.taille());
      for (size_t i = 0; i < l; ++i)
        for (size_t j = 0; j < c; ++j) r->reels[j * l + i] = t.reels[i * c + j];
      for (size_t p : t.exacts) r->exacts.push_back((p % c) * l + p / c);
      std::sort(r->exacts.begin(), r->exacts.end());
    }
    return tableau_de(std::move(r));
  }
  const std::vector<valeur> lignes = deballer(v);
  const size_t colonnes = est_liste(lignes[0]) ? longueur_de(lignes[0]) : 0;
  for (const valeur& l : lignes)
    if (!est_liste(l) || longueur_de(l) != colonnes) {
      if (!est_liste(lignes[0])) return v;  // a vector: itself
      raison(cite(appel) + " non evalue : lignes de longueurs differentes");
      return tel_quel(appel, args);
    }
  if (!compter_elements(lignes.size() * colonnes)) return {};
  std::vector<valeur> r;
  r.reserve(colonnes);
  for (size_t j = 0; j < colonnes; ++j) {
    std::vector<valeur> colonne;
    colonne.reserve(lignes.size());
    for (const valeur& l : lignes) colonne.push_back(element_de(l, j));
    r.push_back(tasser(std::move(colonne)));
  }
  return tasser(std::move(r));
}

valeur calcul::joindre(const expression& appel, std::vector<valeur>& args) {
  size_t n = 0;
  for (const valeur& a : args) {
    if (!est_liste(a)) {
      raison(cite(appel) + " non evalue : Join attend des listes");
      return tel_quel(appel, args);
    }
    n += longueur_de(a);
  }
  if (!compter_elements(n)) return {};
  // Packed arrays of one row shape end to end, in one copy.
  bool tableaux = !args.empty();
  for (const valeur& a : args)
    tableaux = tableaux && a.g == valeur::tableau &&
               std::equal(a.t->dimensions.begin() + 1, a.t->dimensions.end(),
                          args[0].t->dimensions.begin() + 1, args[0].t->dimensions.end());
  if (tableaux) {
    size_t total = 0;
    for (const valeur& a : args) total += a.t->taille();
    if (!etape(total)) return {};
    resultats r(total);
    bool ok = true;
    for (const valeur& a : args) {
      operande o{a.t.get(), {}};
      for (size_t k = 0; k < a.t->taille() && ok; ++k) ok = r.poser(o.en(k));
    }
    if (ok) {
      std::vector<size_t> d = args[0].t->dimensions;
      d[0] = n;
      return tableau_de(r.fin(d));
    }
  }
  std::vector<valeur> elements;
  elements.reserve(n);
  for (const valeur& a : args)
    for (valeur& x : deballer(a)) elements.push_back(std::move(x));
  return tasser(std::move(elements));
}

valeur calcul::partie(const expression& appel, std::vector<valeur>& args) {
  if (args.size() - 1 > static_cast<size_t>(profondeur_max)) {
    raison(cite(appel) + " non evalue : trop d'indices");
    return tel_quel(appel, args);
  }
  auto r = partie_de(args[0], std::span<const valeur>(args).subspan(1), appel);
  if (abandon) return {};
  if (!r) return tel_quel(appel, args);
  return std::move(*r);
}

// The place of part k among n: 1-based, negative from the end.
std::optional<size_t> place_dans(int64_t k, size_t n) {
  const int64_t m = static_cast<int64_t>(n);
  const int64_t p = k < 0 ? m + k + 1 : k;
  if (p < 1 || p > m) return std::nullopt;
  return static_cast<size_t>(p - 1);
}

void calcul::hors(int64_t k, size_t n, const expression& appel) {
  raison(cite(appel) + " non evalue : la partie " + std::to_string(k) + " n'existe pas (" +
         std::to_string(n) + (n == 1 ? " element)" : " elements)"));
}

// The places an index takes among n: All, i ;; j (;; k), a list of
// integers; none, with the reason said, for anything else.
std::optional<std::vector<size_t>> calcul::places_de(const valeur& i, size_t n,
                                                     const expression& appel) {
  std::vector<size_t> places;
  if (i.g == valeur::autre && i.e.est_symbole("All")) {
    places.resize(n);
    for (size_t k = 0; k < n; ++k) places[k] = k;
    return places;
  }
  if (i.g == valeur::autre && i.e.est_appel("Span") && i.e.arguments().size() >= 2 &&
      i.e.arguments().size() <= 3) {
    const auto b = i.e.arguments();
    auto borne = [&](const expression& x, int64_t si_tout) -> std::optional<int64_t> {
      if (x.est_symbole("All")) return si_tout;
      return x.valeur_entiere();
    };
    auto debut = borne(b[0], 1), fin = borne(b[1], -1);
    auto pas = b.size() == 3 ? b[2].valeur_entiere() : std::optional<int64_t>(1);
    if (!debut || !fin || !pas || *pas == 0) {
      raison(cite(appel) + " non evalue : intervalle illisible " + cite(i.e));
      return std::nullopt;
    }
    auto d = place_dans(*debut, n), f = place_dans(*fin, n);
    if (!d || !f || (*pas > 0 && *f + 1 < *d)) {
      hors(!d ? *debut : *fin, n, appel);
      return std::nullopt;
    }
    for (int64_t k = static_cast<int64_t>(*d);
         *pas > 0 ? k <= static_cast<int64_t>(*f) : k >= static_cast<int64_t>(*f); k += *pas) {
      places.push_back(static_cast<size_t>(k));
      if (places.size() > bornes_.elements_max) break;
    }
    return places;
  }
  if (est_liste(i)) {
    for (const valeur& x : deballer(i)) {
      if (x.g != valeur::nombre_ || x.n.g != nombre::entier) {
        raison(cite(appel) + " non evalue : indice qui n'est pas un entier");
        return std::nullopt;
      }
      auto k = place_dans(x.n.p, n);
      if (!k) {
        hors(x.n.p, n, appel);
        return std::nullopt;
      }
      places.push_back(*k);
    }
    return places;
  }
  raison(cite(appel) + " non evalue : indice illisible " + citer(expression_de(i), 40) +
         " (un entier, All, i ;; j ou une liste d'entiers)");
  return std::nullopt;
}

// Several parts of a list, each taken further by the indices left.
std::optional<valeur> calcul::parties_choisies(const valeur& v, const std::vector<size_t>& places,
                                               std::span<const valeur> reste,
                                               const expression& appel) {
  if (!compter_elements(places.size())) return std::nullopt;
  if (v.g == valeur::tableau) {
    // Elements of a packed list, or a column of a packed matrix
    // (x[[All, j]]), in one pass.
    const tableau_nombres& t = *v.t;
    std::optional<size_t> colonne;
    if (reste.empty() && t.dimensions.size() == 1) colonne = 0;
    if (t.dimensions.size() == 2 && reste.size() == 1 && reste[0].g == valeur::nombre_ &&
        reste[0].n.g == nombre::entier)
      colonne = place_dans(reste[0].n.p, t.dimensions[1]);
    if (colonne) {
      const size_t c = t.dimensions.size() == 2 ? t.dimensions[1] : 1;
      resultats r(places.size());
      operande o{&t, {}};
      for (size_t k : places)
        if (!r.poser(o.en(k * c + *colonne))) return std::nullopt;
      return tableau_de(r.fin({places.size()}));
    }
  }
  std::vector<valeur> r;
  r.reserve(places.size());
  for (size_t k : places) {
    auto x = partie_de(element_de(v, k), reste, appel);
    if (!x) return std::nullopt;
    r.push_back(std::move(*x));
  }
  return tasser(std::move(r));
}

// x[[i, ...]]: 1-based, negative from the end, 0 the head; All, i ;; j
// (;; k), and lists of indices take several.
std::optional<valeur> calcul::partie_de(const valeur& v, std::span<const valeur> indices,
                                        const expression& appel) {
  if (indices.empty()) return v;
  if (!etape()) return std::nullopt;
  // The parts of v: a list's elements, or an expression's arguments.
  expression forme;
  if (v.g == valeur::nombre_ && v.n.g == nombre::exact) forme = forme_de(v.n);
  const expression& e = v.g == valeur::autre ? v.e : forme;
  const bool liste = est_liste(v);
  if (!liste && e.type != sorte::fonction) {
    raison(cite(appel) + " non evalue : " + citer(expression_de(v), 40) +
           " n'a pas de parties");
    return std::nullopt;
  }
  const size_t n = liste ? longueur_de(v) : e.arguments().size();
  const auto reste = indices.subspan(1);
  const valeur& i = indices[0];
  if (i.g == valeur::nombre_ && i.n.g == nombre::entier) {
    if (i.n.p == 0 && reste.empty())
      return liste ? valeur_autre(expression::symbole("List")) : relire(e.tete());
    auto k = i.n.p == 0 ? std::nullopt : place_dans(i.n.p, n);
    if (!k) {
      hors(i.n.p, n, appel);
      return std::nullopt;
    }
    return partie_de(liste ? element_de(v, *k) : relire(e.arguments()[*k]), reste, appel);
  }
  if (!liste) {
    // A call left as it is (a function of the driver is not sent from
    // inside an expression): one of its arguments, but never a list made
    // of it.
    raison(cite(appel) + " non evalue : " + citer(e, 40) + " n'est pas une liste");
    return std::nullopt;
  }
  auto places = places_de(i, n, appel);
  if (!places) return std::nullopt;
  return parties_choisies(v, *places, reste, appel);
}

bool que_des_nombres(const valeur& v) {
  if (v.g == valeur::nombre_ || v.g == valeur::tableau) return true;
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
