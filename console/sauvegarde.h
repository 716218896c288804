// An acquisition kept on disk: as CSV (a header naming the channels with
// their ranges, then one row per frame) and as a picture drawn by gnuplot.
#ifndef CONSOLE_SAUVEGARDE_H
#define CONSOLE_SAUVEGARDE_H

#include <optional>
#include <string>
#include <vector>

#include "expression.h"
#include "suivi.h"

namespace console {

using matrice = std::vector<std::vector<double>>;

// A reply as rows of reals (a matrix, or a flat list as one row; integers
// count as reals); none with the reason when it is something else.
std::optional<matrice> lire_matrice(const expression& e, std::string* erreur);

// Columns of a table, one value per frame in each.
struct tableau {
  std::vector<std::string> titres;
  matrice colonnes;
};

// The last acquisition: one time column when every channel has the same
// times, else a time column before each channel's volts.
tableau tableau_acquisition(const matrice& temps, const matrice& tensions,
                            const std::vector<voie_acquise>& voies);
// A kept matrix, one row of it per column: named as CanPaquet's rows (times
// then volts) or CanEntrees' when the row count says so, else "ligne k".
tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies);

// Writes the table as CSV; false with the reason.
bool ecrire_csv(const std::string& fichier, const tableau& t, std::string* erreur);
// Shortest text that reads back to the same double ("2.5e-06").
std::string reel_csv(double x);

// The full path of a program found in PATH; none when it is not there.
std::optional<std::string> chercher_programme(const std::string& nom);

// The gnuplot script drawing `donnees` (a CSV of tableau_acquisition) into
// `image`, volts against seconds, titled from the configuration, with the
// trigger marked when there was one. Empty when the file's extension names
// no picture gnuplot writes (.png, .svg, .pdf).
std::string script_gnuplot(const std::string& donnees, const std::string& image, const tableau& t,
                           const configuration& c);

}  // namespace console

#endif
