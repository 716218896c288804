#include "sans_retour.h"

#include <chrono>
#include <string>
#include <thread>

#include "journal.h"

namespace simulation {

void ne_jamais_rendre(const configuration& c, std::string_view point) {
  if (!c.journal.empty()) {
    // A journal of its own: the unit's may be held by the call that hangs.
    journal j(c.journal);
    j.ecrire("Sans_retour " + std::string(point));
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace simulation
