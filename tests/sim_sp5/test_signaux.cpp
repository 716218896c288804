// The fast coder of sim/common against the exact formula it stands for:
// code for code, over millions of samples of the default signals and of
// sines of many frequencies, amplitudes and ranges, near boundaries too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "configuration.h"
#include "convertisseur.h"
#include "horloge.h"
#include "signaux.h"

using namespace simulation;

namespace {

void comparer(const source& s, double pleine_echelle, std::int64_t debut, std::int64_t pas, std::size_t n) {
    const codeur_source c(s, pleine_echelle);
    std::vector<std::uint16_t> codes(n);
    c.codes(debut, pas, n, codes.data());
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
        const int exact = code_entree(tension_source(s, t), pleine_echelle);
        ASSERT_EQ(codes[k], exact) << "t = " << t << " F = " << pleine_echelle << " A = " << s.amplitude
                                   << " f = " << s.frequence;
        ASSERT_EQ(c.code(t), exact) << t;
    }
}

TEST(CodeurSource, LesSignauxParDefautCodePourCode) {
    const configuration d = configuration_par_defaut();
    for (const source& s : d.entrees)
        for (double f : {10.0, 5.0, 1.0, 0.2}) comparer(s, f, 0, 100, 200000);  // 10 us, 20 s
}

TEST(CodeurSource, DesSinusQuelconquesCodePourCode) {
    std::mt19937_64 alea(99);
    std::uniform_real_distribution<double> frequence(0.0, 50000.0), amplitude(-30.0, 30.0);
    const double gammes[] = {10.0, 5.0, 1.0, 0.2, 0.05, 1e-3};
    for (int k = 0; k < 200; ++k) {
        const source s{forme::sinus, 0.0, frequence(alea), amplitude(alea)};
        comparer(s, gammes[k % 6], static_cast<std::int64_t>(alea() % 100000000), 1 + static_cast<std::int64_t>(alea() % 1000), 20000);
    }
    // Amplitudes whose peaks sit on a code boundary, and huge or tiny ones.
    for (double a : {10.0, 5.0, 10.0 * 2047.5 / 2048.0, 1e6, 1e-9, 0.0})
        comparer({forme::sinus, 0.0, 50.0, a}, 10.0, 0, 1, 400000);
}

TEST(CodeurSource, LesAutresFormesEtLesCasLimites) {
    const source autres[] = {
        {forme::constante, 1.5, 0, 0},  {forme::carre, 0, 20, 2},        {forme::triangle, 0, 10, 8},
        {forme::sortie1, 0, 0, 0},      {forme::sinus, 0, 0, 5},         {forme::sinus, 0, 1e12, 5},
        {forme::sinus, 0, 50, HUGE_VAL}, {forme::sinus, 0, 50, 1e308},
    };
    for (const source& s : autres)
        for (double f : {10.0, 0.0, std::nan("")}) comparer(s, f, 0, 37, 20000);
    comparer({forme::sinus, 0, 50, 5}, 10.0, INT64_MAX / 4, 1, 1000);  // late times: phase rounding
}

}  // namespace
