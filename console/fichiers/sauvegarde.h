// An acquisition kept on disk: as CSV (a header naming the channels with
// their ranges, then one row per frame) and as a picture, SVG written here
// or PNG and PDF drawn by gnuplot. Every file goes through ecriture.h's
// rule. This header gathers the room's parts.
#ifndef CONSOLE_SAUVEGARDE_H
#define CONSOLE_SAUVEGARDE_H

#include "csv.h"
#include "fichiers_systeme.h"
#include "gnuplot.h"
#include "svg.h"
#include "tableau.h"
#include "trace.h"

namespace console {

// The full path of a program found in PATH (gnuplot); none when it is not
// there.
using systeme::chercher_programme;

}  // namespace console

#endif
