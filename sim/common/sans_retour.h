// A library stuck in a call (key sans_retour): the named entry point writes
// `Sans_retour NAME` in the journal and then never returns, as a vendor
// library may when its unit hangs. Only the process's end ends it.
#pragma once

#include <string_view>

#include "configuration.h"

namespace simulation {

[[noreturn]] void ne_jamais_rendre(const configuration& c, std::string_view point);

// At the top of every entry point: nothing unless the key names it.
inline void sans_retour(const configuration& c, std::string_view point) {
  if (!c.sans_retour.empty() && c.ne_rend_pas(point)) ne_jamais_rendre(c, point);
}

}  // namespace simulation
