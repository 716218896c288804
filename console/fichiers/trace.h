// What a picture of a table shows, whoever draws it (the SVG written here,
// gnuplot): its kind, title, curves, the span of each axis and its marks,
// and the points of each curve a picture of so many pixel columns needs.
#ifndef CONSOLE_TRACE_H
#define CONSOLE_TRACE_H

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "configuration_suivie.h"
#include "tableau.h"

namespace console {

// The picture a file name asks for, from its extension (any case).
enum class sorte_image { aucune, svg, png, pdf };
sorte_image sorte_de_l_image(const std::string& nom);

// The picture's title: the unit, channels, points, period and trigger.
std::string titre_trace(const configuration& c);
// The trigger's mark: "declenchement", "(au plus tard)" when it may come
// later than the instant marked.
std::string texte_declenchement(const configuration& c);
// A number for a person (ten significant digits at most).
std::string nombre(double x);

// A curve of the table: the column of its times, that of its volts, its
// name in the legend.
struct courbe {
  size_t temps, tension;
  std::string nom;
};
std::vector<courbe> courbes(const vue_tableau& t);
// Curve k's colour ("#0060ad"), the same in the SVG and in gnuplot's
// pictures, so that a curve keeps its colour whatever the format.
const char* couleur_courbe(size_t k);

// The span an axis shows: the data, the marks, and a margin on each side,
// so that a curve never lies on the frame and a trigger at t = 0 is seen.
struct etendue {
  double min = 0, max = 1;
};
struct domaine {
  etendue x, y;
};
domaine domaine_de(const vue_tableau& t, const configuration& c);

// Marks of an axis at 1, 2 or 5 times a power of ten, about `voulu` of them.
std::vector<double> graduations(etendue e, int voulu);

// The points of one curve that a picture needs, as indices in order. A
// point's pixel column is floor((t - origine) * echelle); of each run of
// consecutive points in one column, the first, the lowest, the highest and
// the last are kept, each once: the segments into and out of the column and
// its whole height, the pixels every point draws. Of equal lowest (or
// highest) values, the one next to the other extreme is kept, so that a
// step keeps its corner: the last low point before the first high one.
// Points whose time or volts are not finite are left out, as the picture
// leaves them. Every point is kept while the curve has no more than four
// per column (`colonnes`), where the saving is small.
std::vector<size_t> points_gardes(std::span<const double> temps, std::span<const double> volts,
                                  double origine, double echelle, size_t colonnes);

// Whether a curve has exactly one point of finite time and volts: a line
// through it draws nothing, so the pictures mark it.
bool point_seul(std::span<const double> temps, std::span<const double> volts);

}  // namespace console

#endif
