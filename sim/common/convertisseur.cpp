#include "convertisseur.h"

#include <cmath>

namespace simulation {

int code_entree(double v, double pleine_echelle) {
  if (pleine_echelle == 0.0 || std::isnan(v) || std::isnan(pleine_echelle)) return code_milieu;
  const double x = std::floor((v / pleine_echelle + 1.0) * 2048.0 + 0.5);
  // Compared before the conversion, so infinities and huge values are safe.
  if (!(x > code_minimum)) return code_minimum;
  if (x >= code_maximum) return code_maximum;
  return static_cast<int>(x);
}

double tension_sortie(int code) {
  if (code < code_minimum) code = code_minimum;
  if (code > code_maximum) code = code_maximum;
  return static_cast<double>(code) / 4095.0 * 20.0 - 10.0;
}

}  // namespace simulation
