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
// for sample, to code_entree(tension_source(s, t), pleine_echelle). A sine
// comes from a table and a short series (a few nanoseconds instead of a sin
// call); where its value falls so close to a code boundary that the series'
// error could matter, the exact formula decides. Sources wired to an output
// have no code here (the unit evaluates those): they give code_entree(0, F).
class codeur_source {
public:
    codeur_source(const source& s, double pleine_echelle);

    // The code at t seconds after the conversion started.
    int code(double t) const;
    // n codes at the times (debut + k * pas) * secondes_par_tic, k = 0..n-1
    // (ticks after the conversion started, as the units count them).
    void codes(std::int64_t debut, std::int64_t pas, std::size_t n, std::uint16_t* sortie) const;

private:
    int code_exact(double t) const;

    source s_;
    double pleine_echelle_;
    double marge_;  // in code units: the series' error, amply
    bool sinus_;
};

}  // namespace simulation
