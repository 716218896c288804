// An acquisition or a kept matrix as the columns of a table, one value per
// frame in each, with the title of each column: what the CSV, the SVG and
// gnuplot's data are written from.
#ifndef CONSOLE_TABLEAU_H
#define CONSOLE_TABLEAU_H

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expression.h"
#include "configuration_suivie.h"

namespace console {

using matrice = std::vector<std::vector<double>>;

// A reply as rows of reals of its own (a matrix, or a flat list as one row;
// integers count as reals): matrice_de's view copied; none with the reason
// when it is something else.
std::optional<matrice> lire_matrice(const expression& e, std::string* erreur);

// Columns of a table that owns its values.
struct tableau {
  std::vector<std::string> titres;
  matrice colonnes;
};

// The same, over values held elsewhere (a reply's rows, a kept matrix, a
// tableau): what the writers read, so that a matrix of a reply is written
// without being copied.
struct vue_tableau {
  std::vector<std::string> titres;
  std::vector<std::span<const double>> colonnes;
  vue_tableau() = default;
  vue_tableau(const tableau& t);  // NOLINT: a tableau is written as its view
  size_t lignes() const;          // the longest column's length
};

// The last acquisition, from the rows of CanTemps and of CanEntrees: one
// time column when every channel has the same times, else a time column
// before each channel's volts. The rows are not copied.
vue_tableau vue_acquisition(const std::vector<std::span<const double>>& temps,
                            const std::vector<std::span<const double>>& tensions,
                            const std::vector<voie_acquise>& voies);
tableau tableau_acquisition(const matrice& temps, const matrice& tensions,
                            const std::vector<voie_acquise>& voies);

// A kept matrix, one row of it per column. `origine` is the function whose
// reply it is ("CanTemps", "CanEntrees", "CanPaquet"; empty when unknown):
// CanTemps' rows are times, CanEntrees' volts, CanPaquet's times then volts.
// Without an origin the row count decides (2n rows: CanPaquet's, n rows:
// CanEntrees'), else "ligne k". A single row of no known origin (a
// waveform built with Table, a row taken out of a reply) is headed by its
// kept name `nom` when there is one.
vue_tableau vue_garde(const std::vector<std::span<const double>>& lignes,
                      const std::vector<voie_acquise>& voies, const std::string& origine = {},
                      const std::string& nom = {});
tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies,
                      const std::string& origine = {}, const std::string& nom = {});

// The rows of a matrix as spans over it.
std::vector<std::span<const double>> lignes_de(const matrice& m);
std::vector<std::span<const double>> lignes_de(const vue_matrice& m);

}  // namespace console

#endif
