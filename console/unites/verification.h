// Verifier["SysamSP5"], Verifier["SysamPCI"]: a unit checked in one line,
// before a class. It opens the unit, reads each input directly, makes a
// short acquisition on every input, sets and plays the outputs and looks
// for an input that reads them back (a lab wires one to check it), closes
// the unit, and gives a short report: what each step saw, a verdict, and
// what to do when something fails (library absent, unit absent, silent).
//
// The steps are the driver's own calls, made through `appeler`, so the
// check needs nothing the driver does not offer and leaves the driver as a
// plain iCanFermer[] does: the unit closed, every configuration forgotten.
#ifndef CONSOLE_VERIFICATION_H
#define CONSOLE_VERIFICATION_H

#include <functional>
#include <string>
#include <vector>

#include "expression.h"

namespace console {

// One call of an installed function (a call expression), its reply as a
// value, its matrices packed ($Failed when the driver is gone).
using appel_verification = std::function<expression(const expression&)>;

struct rapport_verification {
  std::vector<std::string> lignes;  // the report, the verdict last but the remedies
  bool bon = false;                 // every step as a working unit answers it
};

// What the console knows around the check.
struct contexte_verification {
  bool simulee = false;               // the unit's library is the project's simulator
  bool remplace_acquisition = false;  // an acquisition nobody saved is replaced
  double delai_etape_s = 5.0;         // the bound of each step, for the report
};

// The reply `appeler` gives for a step that passed its bound: the library
// has not returned, and the caller ends the driver.
inline constexpr const char* reponse_sans_retour = "$Aborted";

// `unite`: "SysamSP5" or "SysamPCI". `arrete` tells that the user asked to
// stop (a second Ctrl-C): the check then stops at once.
rapport_verification verifier_unite(const std::string& unite, const appel_verification& appeler,
                                    const std::function<bool()>& arrete,
                                    const contexte_verification& contexte = {});

}  // namespace console

#endif
