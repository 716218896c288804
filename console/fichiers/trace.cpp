/*
 * Decides what a picture shows, apart from any drawing. courbes pairs columns by their titles,
 * domaine_de uses those pairs to find the spans, graduations places marks on a span, and
 * points_gardes thins a curve to what the pixel columns can show. domaine_de, points_gardes and
 * point_seul apply one rule, that a point counts only if both its time and its volts are finite,
 * so the axes fit the points drawn.
 */
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace console {
namespace {

// `fin` must be given in lower case, since only the letters of `s` are lowered: "A.SVG" ends with
// ".svg".
bool finit_par(const std::string& s, const char* fin) {
  size_t n = std::strlen(fin);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != fin[i]) return false;
  }
  return true;
}

etendue etendre(double a, double b, double marge, double defaut) {
  // Written as a negation so that a NaN lands here too, along with the reversed infinities
  // domaine_de starts from when there is no point.
  if (!(a <= b)) return {-defaut, defaut};
  double s = b - a;
  // A single value still needs a width: 5 V alone gives s = 1, and with a margin of 0.08 the axis
  // runs from 4.92 to 5.08.
  if (s <= 0) s = std::max(std::fabs(a) * 0.2, defaut);
  return {a - s * marge, b + s * marge};
}

// Of a run of points in one column, [debut, fin] with the points that are
// not finite left out, those a picture needs, added to `garde` in order:
// the first, the last, and where the curve goes between its lowest and its
// highest value (the last low point before the first high one, or the last
// high before the first low), so that a step drawn from few points keeps
// its corner where it was.
template <class Fini>
void garder_colonne(std::span<const double> volts, const Fini& fini, size_t debut, size_t fin,
                    std::vector<size_t>& garde) {
  // `debut` and `fin` must be finite points, as they are kept unchecked. For volts 0 0 0 5 5 1 the
  // lowest is index 0 and the highest 3; the last 0 before it is 2, so 0, 2, 3 and 5 are kept.
  size_t bas = debut, haut = debut;  // the first lowest and highest
  for (size_t i = debut + 1; i <= fin; ++i) {
    if (!fini(i)) continue;
    if (volts[i] < volts[bas]) bas = i;
    if (volts[i] > volts[haut]) haut = i;
  }
  const size_t premier = std::min(bas, haut), second = std::max(bas, haut);
  size_t dernier_avant = premier;  // the last of the first extreme's value before the other
  for (size_t i = premier; i < second; ++i)
    if (volts[i] == volts[premier] && fini(i)) dernier_avant = i;
  // These four are already in ascending order, so comparing with the last index kept is enough to
  // drop repeats. A flat run keeps only its two ends.
  for (size_t i : {debut, dernier_avant, second, fin})
    if (garde.empty() || garde.back() < i) garde.push_back(i);
}

}  // namespace

sorte_image sorte_de_l_image(const std::string& nom) {
  if (finit_par(nom, ".svg")) return sorte_image::svg;
  if (finit_par(nom, ".png")) return sorte_image::png;
  if (finit_par(nom, ".pdf")) return sorte_image::pdf;
  return sorte_image::aucune;
}

std::string nombre(double x) {
  char t[32];
  std::snprintf(t, sizeof t, "%.10g", x);
  return t;
}

std::string titre_trace(const configuration& c) {
  std::string titre = c.resume();
  if (c.trigger && c.trigger->voie != -1) {
    if (c.trigger->externe)
      titre += " ; declenchement externe";
    else
      titre += " ; declenchement sur l'entree " + std::to_string(c.trigger->voie) +
               (c.trigger->montant ? " montante" : " descendante") + " a " +
               nombre(c.trigger->seuil) + " V";
  }
  return titre;
}

// Reads c.trigger unchecked: call it only when a trigger is set.
std::string texte_declenchement(const configuration& c) {
  return c.trigger->souple && c.trigger->pretrigger > 0 ? "declenchement (au plus tard)"
                                                        : "declenchement";
}

std::vector<courbe> courbes(const vue_tableau& t) {
  std::vector<courbe> v;
  // A volts column takes the latest time column to its left, or column 0 if none came before.
  // "temps (s)", "A (V)", "B (V)" give the pairs 0-1 and 0-2.
  size_t colonne_temps = 0;
  for (size_t i = 0; i < t.titres.size(); ++i) {
    const std::string& nom = t.titres[i];
    if (nom.rfind("temps", 0) == 0) {
      colonne_temps = i;
      continue;
    }
    std::string legende = nom;
    if (finit_par(legende, " (v)")) legende.resize(legende.size() - 4);
    v.push_back({colonne_temps, i, legende});
  }
  return v;
}

domaine domaine_de(const vue_tableau& t, const configuration& c) {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const courbe& k : courbes(t)) {
    if (k.temps >= t.colonnes.size() || k.tension >= t.colonnes.size()) continue;
    const auto ts = t.colonnes[k.temps];
    const auto vs = t.colonnes[k.tension];
    for (size_t i = 0; i < std::min(ts.size(), vs.size()); ++i) {
      if (!std::isfinite(ts[i]) || !std::isfinite(vs[i])) continue;
      x0 = std::min(x0, ts[i]);
      x1 = std::max(x1, ts[i]);
      y0 = std::min(y0, vs[i]);
      y1 = std::max(y1, vs[i]);
    }
  }
  // The trigger's instant and threshold widen the spans, so that its lines fall inside the frame
  // even when no point is near.
  if (auto instant = c.instant_trigger(); instant && std::isfinite(*instant)) {
    x0 = std::min(x0, *instant);
    x1 = std::max(x1, *instant);
    if (!c.trigger->externe && std::isfinite(c.trigger->seuil)) {
      y0 = std::min(y0, c.trigger->seuil);
      y1 = std::max(y1, c.trigger->seuil);
    }
  }
  return {etendre(x0, x1, 0.02, 1e-3), etendre(y0, y1, 0.08, 0.5)};
}

std::vector<double> graduations(etendue e, int voulu) {
  std::vector<double> g;
  const double brut = (e.max - e.min) / voulu;
  if (!(brut > 0) || !std::isfinite(brut)) return g;
  const double p = std::pow(10.0, std::floor(std::log10(brut)));
  const double m = brut / p;
  // For a span from -0.02 to 1.02 and ten marks wanted, brut is 0.104, p is 0.1 and m is 1.04, so
  // the step is 0.1 and the marks run from 0 to 1.
  const double pas = (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10) * p;
  // Each mark is k times the step, so rounding does not build up. The small tolerance saves a last
  // mark that rounding puts just past the end, and the cap of 50 bounds the loop.
  for (double k = std::ceil(e.min / pas); k * pas <= e.max + pas * 1e-9 && g.size() < 50; ++k)
    g.push_back(std::fabs(k) < 0.5 ? 0.0 : k * pas);
  return g;
}

std::vector<size_t> points_gardes(std::span<const double> temps, std::span<const double> volts,
                                  double origine, double echelle, size_t colonnes) {
  const size_t n = std::min(temps.size(), volts.size());
  auto fini = [&](size_t i) { return std::isfinite(temps[i]) && std::isfinite(volts[i]); };
  std::vector<size_t> garde;
  if (n <= 4 * colonnes) {
    for (size_t i = 0; i < n; ++i)
      if (fini(i)) garde.push_back(i);
    return garde;
  }
  // Four points for each column, and for the two outer ones at -1 and `colonnes`.
  garde.reserve(4 * colonnes + 8);
  // Far outside the picture every point falls in one of two columns.
  auto colonne = [&](size_t i) {
    const double c = std::floor((temps[i] - origine) * echelle);
    return std::clamp(c, -1.0, static_cast<double>(colonnes));
  };
  // `debut` equal to n means that no run is open yet.
  size_t debut = n, dernier = n;  // the run being read: its first and last finite points
  double c = 0;
  for (size_t i = 0; i < n; ++i) {
    // A point that is not finite is passed over without ending the run.
    if (!fini(i)) continue;
    const double ci = colonne(i);
    if (debut != n && ci == c) {
      dernier = i;
      continue;
    }
    if (debut != n) garder_colonne(volts, fini, debut, dernier, garde);
    debut = dernier = i;
    c = ci;
  }
  // The loop closes a run only when the next begins, so the last one is closed here.
  if (debut != n) garder_colonne(volts, fini, debut, dernier, garde);
  return garde;
}

bool point_seul(std::span<const double> temps, std::span<const double> volts) {
  size_t finis = 0;
  for (size_t i = 0; i < std::min(temps.size(), volts.size()) && finis < 2; ++i)
    if (std::isfinite(temps[i]) && std::isfinite(volts[i])) ++finis;
  return finis == 1;
}

const char* couleur_courbe(size_t k) {
  static const char* const couleurs[] = {"#0060ad", "#009e73", "#e69f00", "#9400d3",
                                         "#56b4e9", "#8c564b", "#cc79a7", "#4d4d4d"};
  // The divisor must match the length of the table; a ninth curve takes the first colour again.
  return couleurs[k % 8];
}

}  // namespace console
