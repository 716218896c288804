#include "signaux.h"

#include <cmath>

namespace simulation {

namespace {

constexpr double deux_pi = 6.283185307179586476925286766559;

// Fraction of the period elapsed at t, in [0, 1).
double phase(double frequence, double t)
{
    const double x = frequence * t;
    double p = x - std::floor(x);
    if (!(p >= 0.0 && p < 1.0)) p = 0.0;  // rounding at huge x, or a non-finite product
    return p;
}

}  // namespace

double tension_source(const source& s, double t)
{
    switch (s.type) {
    case forme::constante:
        return s.valeur;
    case forme::sinus:
        return s.amplitude * std::sin(deux_pi * phase(s.frequence, t));
    case forme::carre:
        return phase(s.frequence, t) < 0.5 ? s.amplitude : -s.amplitude;
    case forme::triangle: {
        const double p = phase(s.frequence, t);
        if (p < 0.25) return s.amplitude * 4.0 * p;
        if (p < 0.75) return s.amplitude * (2.0 - 4.0 * p);
        return s.amplitude * (4.0 * p - 4.0);
    }
    case forme::sortie1:
    case forme::sortie2:
        break;
    }
    return 0.0;
}

int sortie_reliee(const source& s)
{
    if (s.type == forme::sortie1) return 1;
    if (s.type == forme::sortie2) return 2;
    return 0;
}

bool source_constante(const source& s)
{
    // A waveform of frequency 0 stays at its phase-0 value.
    if (s.type == forme::constante) return true;
    return sortie_reliee(s) == 0 && s.frequence == 0.0;
}

}  // namespace simulation
