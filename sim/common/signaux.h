// The signals the simulated inputs carry.
#pragma once

#include <cstddef>
#include <cstdint>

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

 private:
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
};

}  // namespace simulation
