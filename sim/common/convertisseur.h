// The converter model both simulated units share.
#pragma once

namespace simulation {

constexpr int code_minimum = 0;
constexpr int code_maximum = 4095;
constexpr int code_milieu = 2048;

// Code of an input voltage v read on a range of full scale F:
// clamp(floor((v / F + 1) * 2048 + 0.5), 0, 4095); 2048 when F is 0 (and
// when v is not a number, which no configured signal produces).
int code_entree(double v, double pleine_echelle);

// Voltage an output code drives: k / 4095 * 20 - 10 (k cut to 0..4095 first).
double tension_sortie(int code);

}  // namespace simulation
