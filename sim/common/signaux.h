// The signals the simulated inputs carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace simulation {

enum class forme {
  constante,  // valeur volts
  sinus,      // amplitude * sin(2 pi frequence t)
  carre,      // +amplitude over the first half of each period, -amplitude over the second
  triangle,   // 0 at t = 0, +amplitude at a quarter period, 0 at half, -amplitude at three quarters
  sortie1,    // wired to analog output 1: the unit supplies the voltage
  sortie2,    // wired to analog output 2
};

struct source {
  forme type = forme::constante;
  double valeur = 0.0;     // constante: volts
  double frequence = 0.0;  // hertz, >= 0
  double amplitude = 0.0;  // volts
};

// Voltage of a source at t seconds after the conversion started. The waveforms
// start at phase 0 at t = 0. Sources wired to an output give 0 here: the unit
// that owns the outputs evaluates those itself (see sortie_reliee).
double tension_source(const source& s, double t);

// 1 or 2 for a source wired to that output, 0 otherwise.
int sortie_reliee(const source& s);

// True when the source never changes (a constant), so a unit may compute its
// code once per acquisition.
bool source_constante(const source& s);

// The converter's codes of one source on one range, fast: equal, sample
// for sample, to code_entree(tension_source(s, t), pleine_echelle). A block
// of samples is computed two at a time: the phase and, for a square or a
// triangle, the voltage and the code by the very operations of the exact
// formula; a sine from a polynomial, and where its value falls so close to
// a code boundary that the polynomial's error could matter, the exact
// formula decides. Sources wired to an output have no code here (the unit
// evaluates those): they give code_entree(0, F). A coder made by default
// gives code_milieu (a range of 0).
class codeur_source {
 public:
  codeur_source() = default;
  codeur_source(const source& s, double pleine_echelle);

  // The code at t seconds after the conversion started.
  int code(double t) const;
  // n codes at the times (debut + k * pas) * secondes_par_tic, k = 0..n-1
  // (ticks after the conversion started, as the units count them), each
  // shifted left by `decalage` and written to sortie[k * foulee]: a unit
  // writes one channel of its interleaved frames in one call.
  void codes(std::int64_t debut, std::int64_t pas, std::size_t n, std::uint16_t* sortie,
             std::ptrdiff_t foulee = 1, unsigned decalage = 0) const;
  // The same codes, for the coder of one channel that hands out a long run
  // of samples at one step (calls that follow each other or not, at ticks
  // that are a whole number of steps apart). A periodic source whose
  // phase comes back after N <= longueur_table_max samples of that step,
  // up to the rounding of the ticks, is read from a table of those N
  // codes once the run has produced N samples: the table keeps a code
  // where it cannot change from one repetition to the next over the
  // table's horizon of ticks (the phase's rounding and drift bounded),
  // and marks the others, which the exact formula decides each time.
  void codes_suivis(std::int64_t debut, std::int64_t pas, std::size_t n, std::uint16_t* sortie,
                    std::ptrdiff_t foulee = 1, unsigned decalage = 0);
  // The runs to come will have at least n samples each: a run at least
  // twice its repetition builds its table at its first call.
  void prevoir(std::uint64_t n) { suivi_prevus_ = n; }
  // For the tests: whether codes_suivis reads a table now.
  bool table_prete() const { return table_ != nullptr; }

  static constexpr std::size_t longueur_table_max = std::size_t{1} << 17;

 private:
  struct table_repetition {
    std::int64_t pas = 0, base = 0, horizon = 0;  // ticks base + j pas, up to horizon
    std::vector<std::uint16_t> codes;             // N codes; 0xFFFF: the exact formula decides
  };
  bool chercher_repetition(std::int64_t pas);
  void construire_table(std::int64_t dernier);
  // n codes from tick debut on, the first at index j of the table.
  void lire_table(std::int64_t debut, std::size_t j, std::size_t n, std::uint16_t* sortie,
                  std::ptrdiff_t foulee, unsigned decalage) const;

  int code_exact(double t) const;
  bool par_blocs(std::int64_t debut, std::int64_t pas, std::size_t n) const;
  // At most `bloc` codes, unshifted, into sortie[0..n).
  void bloc_rapide(std::int64_t debut, std::int64_t pas, std::size_t n,
                   std::uint16_t* sortie) const;

  source s_{};
  double pleine_echelle_ = 0.0;
  double marge_ = 0.0;  // in code units: the sine polynomial's error, amply
  bool fixe_ = true;    // the same code at every time: code_fixe_
  int code_fixe_ = 2048;
  bool rapide_ = false;               // a waveform the blocks compute
  int code_haut_ = 0, code_bas_ = 0;  // a square's two codes
  // The run codes_suivis follows: its step, its ticks modulo the step,
  // the repetition found at that step (N samples of `cycles` periods,
  // N pas f D = cycles + r with |r| <= ecart_), the samples produced.
  std::int64_t suivi_pas_ = 0, suivi_base_ = -1;
  std::size_t suivi_longueur_ = 0;  // 0: no repetition (or its table is of no use)
  double suivi_ecart_ = 0.0;
  std::uint64_t suivi_produits_ = 0, suivi_prevus_ = 0;
  // After a call read from the table: the tick that follows its last
  // sample and that tick's index (so that the next piece of the run
  // needs no division); -1 otherwise.
  std::int64_t suivi_suivant_ = -1;
  std::size_t suivi_indice_ = 0;
  // Shared, never changed once built: copies of a coder stay cheap.
  std::shared_ptr<const table_repetition> table_;
};

}  // namespace simulation
