// An acquisition kept on disk: as CSV (a header naming the channels with
// their ranges, then one row per frame) and as a picture, SVG written here
// or PNG and PDF drawn by gnuplot. Every file goes through ecriture.h's
// rule.
#ifndef CONSOLE_SAUVEGARDE_H
#define CONSOLE_SAUVEGARDE_H

#include <cstdio>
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
// A kept matrix, one row of it per column. `origine` is the function whose
// reply it is ("CanTemps", "CanEntrees", "CanPaquet"; empty when unknown):
// CanTemps' rows are times, CanEntrees' volts, CanPaquet's times then volts.
// Without an origin the row count decides (2n rows: CanPaquet's, n rows:
// CanEntrees'), else "ligne k".
tableau tableau_garde(const matrice& m, const std::vector<voie_acquise>& voies,
                      const std::string& origine = {});

// How the CSV is laid out: the default reads everywhere; `francais` is what
// a spreadsheet set to French expects (fields split by ';', decimal comma).
struct format_csv {
  char separateur = ',';
  bool virgule_decimale = false;
};
inline constexpr format_csv csv_francais{';', true};

// Writes the table as CSV into an open stream.
void ecrire_csv(std::FILE* f, const tableau& t, const format_csv& format = {});
// Writes it to `fichier` by the console's write rule; false with the reason
// in French.
bool ecrire_csv(const std::string& fichier, const tableau& t, std::string* erreur,
                const format_csv& format = {});
// Shortest text that reads back to the same double ("2.5e-06").
std::string reel_csv(double x);

// The full path of a program found in PATH; none when it is not there.
std::optional<std::string> chercher_programme(const std::string& nom);

// The picture a file name asks for, from its extension (any case).
enum class sorte_image { aucune, svg, png, pdf };
sorte_image sorte_de_l_image(const std::string& nom);

// The picture's title: the unit, channels, points, period and trigger.
std::string titre_trace(const configuration& c);

// The gnuplot script drawing `t` on gnuplot's standard output as a PNG or
// PDF, volts against seconds, with the same title, ranges and marks as the
// SVG; empty for another kind. Built so that gnuplot can read nothing in it
// as a command: no file name at all (the data are a block of numbers in the
// script, the picture goes to standard output), and every text reduced to
// letters, digits and plain punctuation in single quotes.
std::string script_gnuplot(sorte_image sorte, const tableau& t, const configuration& c);

// Runs gnuplot (its full path) on the script of `t` with its standard
// output on `sortie`; false with gnuplot's own last line, or why it did not
// run.
bool dessiner_gnuplot(const std::string& gnuplot, sorte_image sorte, const tableau& t,
                      const configuration& c, std::FILE* sortie, std::string* erreur);

// The SVG picture of `t`, written by the console itself: title, axes with
// a margin around the data, the trigger's instant and threshold marked, one
// colour per channel and a legend. Each curve is a polyline whose points are
// the acquired (seconds, volts) values themselves, placed by its group's
// transform.
void ecrire_svg(std::FILE* f, const tableau& t, const configuration& c);

}  // namespace console

#endif
