// The SVG picture of a table, written by the console itself.
#ifndef CONSOLE_SVG_H
#define CONSOLE_SVG_H

#include <string>

#include "configuration_suivie.h"
#include "tableau.h"

namespace console {

// Title, axes with a margin around the data, the trigger's instant and
// threshold marked, one colour per channel and a legend. Each curve is a
// polyline of acquired (seconds, volts) points themselves, placed by its
// group's transform: of each pixel column of the frame, the points that
// draw it (trace.h, points_gardes), so that the file stays a few hundred
// kilobytes whatever the acquisition.
std::string texte_svg(const vue_tableau& t, const configuration& c);

}  // namespace console

#endif
