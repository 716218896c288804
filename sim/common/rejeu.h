// A simulated unit answering from a trace (key `rejouer`) instead of its
// model: each call is compared with the next call of the trace recorded on
// the same thread (`p`, the one that called first, or `a`, any other) and
// answered with its recorded results. Reads of an empty FIFO match loosely:
// a run of them in the trace stands for any number, none included.
//
// A call that differs (another entry point, other arguments, or past the end
// of the trace) is a divergence: one line on standard error and in the
// journal naming the trace line and both calls; from then on every answer is
// that of a unit that fell silent (results 0, nothing written). A trace that
// cannot be read is refused the same way, at load, and the unit is silent
// from the start.
//
// The caller holds the unit's lock around each call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "configuration.h"
#include "journal.h"
#include "trace.h"

namespace simulation {

class rejeu {
 public:
  rejeu(const std::string& chemin, std::string_view unite,
        const std::vector<std::string_view>& noms, rythme cadence, std::string_view variable,
        journal& j, std::FILE* erreurs = stderr);

  struct reponse {
    // Silent: every result 0 and nothing written.
    bool muette = true;
    // Otherwise the recorded results (LireFifo: count then words).
    const std::vector<std::int32_t>* resultats = nullptr;
    // First call of another load of the recorder: whatever a unit keeps
    // from one load to the next starts again.
    bool nouvelle_section = false;
    // LireFifo only: the FIFO had nothing this time; `vide` is the result.
    bool lecture_vide = false;
    std::int32_t vide = 0;
  };

  // The call `appel` (entry point and arguments, in the journal's format).
  // In `reel` rhythm, returns no earlier than the recorded end of the call.
  reponse repondre(const std::string& appel);
  // A LireFifo: the next delivery, or an empty read while the trace has a
  // run of them there (in `reel`, also while a delivery is not due yet).
  reponse lire_fifo();

  bool refusee() const { return refusee_; }
  bool muette() const { return muette_; }
  // Calls of the trace not answered yet (both threads).
  std::size_t restants() const;

 private:
  std::size_t prochain(int fil, std::size_t depuis) const;
  int fil_appelant();
  bool est_suite_vide(std::size_t i) const;
  void diverger(std::size_t i, std::string_view appel);
  // Moves the clock origin at a new load; true when this is one.
  bool entrer(const appel_trace& a);
  std::chrono::steady_clock::time_point echeance(const appel_trace& a, bool avec_duree) const;
  reponse consommer(std::size_t i, int fil, bool attendre);

  trace trace_;
  rythme cadence_;
  std::string variable_;
  std::string chemin_;
  journal& journal_;
  std::FILE* erreurs_;
  bool refusee_ = false;
  bool muette_ = false;
  std::size_t curseur_[2] = {0, 0};
  bool premier_connu_ = false;
  std::thread::id premier_;
  bool section_connue_ = false;
  std::size_t section_ = 0;
  std::chrono::steady_clock::time_point origine_{};
};

// Keeps the library holding `adresse` loaded until the process ends, so that
// a replay goes on across the driver's close and reopen (the driver unloads
// the library at a close) instead of starting the trace again.
void epingler_bibliotheque(const void* adresse);

}  // namespace simulation
