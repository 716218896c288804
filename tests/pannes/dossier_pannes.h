// A program folder for one session through the fault libraries: a link to the
// driver program beside the fault-injecting SP5.dll and SYSAMPCI.dll, since
// the driver loads a unit's library from its own folder only. The folder is
// made under the build's bin/pannes (so that hard links work) and removed
// with everything in it.
//
//   pannes_essai::dossier d;
//   auto r = session_console::executer({"iCanOuvrir[\"SysamSP5\"]"},
//                                      d.options("point=Present;appel=1;mode=echec"));
#ifndef TESTS_PANNES_DOSSIER_PANNES_H
#define TESTS_PANNES_DOSSIER_PANNES_H

#include <string>

#include "session_console.h"

namespace pannes_essai {

class dossier {
 public:
  dossier();  // on failure chemin() is empty
  ~dossier();
  dossier(const dossier&) = delete;
  dossier& operator=(const dossier&) = delete;

  const std::string& chemin() const { return chemin_; }
  std::string pilote() const { return chemin_ + "/acquisition"; }
  // The witness file the fault writes to when it strikes.
  std::string temoin() const { return chemin_ + "/temoin"; }
  // Its content ("POINT N MODE\n"), empty when the fault did not strike;
  // the file is emptied for the next session. Only between sessions: a
  // line written meanwhile could be lost.
  std::string relever_temoin() const;
  // Whether the fault has struck, during a session.
  bool panne_frappee() const;

  // Options of a session whose driver runs from this folder, with PANNES set
  // to `panne` plus the witness, and both simulated units configured with
  // `simulation` (immediate by default).
  session_console::options options(const std::string& panne,
                                   const std::string& simulation = "rythme=immediat") const;

  // The process id of a driver running from this folder, or -1.
  long pilote_en_cours() const;
  // Waits at most `delai_s` for no driver to run from this folder (a killed
  // one takes a moment to go); tells whether none runs.
  bool attendre_sans_pilote(double delai_s) const;

 private:
  std::string chemin_;
};

}  // namespace pannes_essai

#endif
