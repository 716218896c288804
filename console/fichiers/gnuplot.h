// PNG and PDF pictures of a table, drawn by gnuplot from a script that
// holds the data and reads no file.
#ifndef CONSOLE_GNUPLOT_H
#define CONSOLE_GNUPLOT_H

#include <cstdio>
#include <string>

#include "configuration_suivie.h"
#include "tableau.h"
#include "trace.h"

namespace console {

// The gnuplot script drawing `t` on gnuplot's standard output as a PNG or
// PDF, volts against seconds, with the same title, ranges and marks as the
// SVG; empty for another kind. Built so that gnuplot can read nothing in it
// as a command: no file name at all (the data are a block of numbers in the
// script, the picture goes to standard output), and every text reduced to
// letters, digits and plain punctuation in single quotes. Each curve is a
// data set of the block holding the points its picture needs
// (points_gardes), two columns per pixel of a PNG's width (gnuplot's frame
// does not fall on its pixels) and 300 an inch for a PDF.
std::string script_gnuplot(sorte_image sorte, const vue_tableau& t, const configuration& c);

// Runs gnuplot (its full path) on the script of `t` with its standard
// output on `sortie`; false with gnuplot's own last line, or why it did not
// run.
bool dessiner_gnuplot(const std::string& gnuplot, sorte_image sorte, const vue_tableau& t,
                      const configuration& c, std::FILE* sortie, std::string* erreur);

}  // namespace console

#endif
