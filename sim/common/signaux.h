// The signals the simulated inputs carry.
#pragma once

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

}  // namespace simulation
