// A table as CSV: a header naming the columns, then one row per frame,
// every value with the fewest digits that read back to the same double.
#ifndef CONSOLE_CSV_H
#define CONSOLE_CSV_H

#include <string>

#include "tableau.h"

namespace console {

// How the CSV is laid out: the default reads everywhere; `francais` is what
// a spreadsheet set to French expects (fields split by ';', decimal comma).
struct format_csv {
  char separateur = ',';
  bool virgule_decimale = false;
};
inline constexpr format_csv csv_francais{';', true};

// The whole CSV text of `t`.
std::string texte_csv(const vue_tableau& t, const format_csv& format = {});
// Writes it to `fichier` by the console's write rule; false with the reason
// in French.
bool ecrire_csv(const std::string& fichier, const vue_tableau& t, std::string* erreur,
                const format_csv& format = {});
// Shortest text that reads back to the same double ("2.5e-06").
std::string reel_csv(double x);
// The same, added at the end of `s`.
void ajouter_reel_csv(std::string& s, double x);

}  // namespace console

#endif
