// P6: the simulated units' default input signals turned into converter
// codes, samples per second, in one run: the fast coder (codeur_source,
// exact to the code) on the eight default inputs, 10 us apart, on the
// 10 V range, beside the per-sample exact formula (code_entree of
// tension_source, a sin call per sine sample). Goal: at least 200 million
// samples per second for the coder. Median of alternating rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "configuration.h"
#include "convertisseur.h"
#include "horloge.h"
#include "signaux.h"

using namespace simulation;

namespace {

using horloge_bench = std::chrono::steady_clock;
volatile unsigned puits;

double par_seconde(horloge_bench::time_point a, horloge_bench::time_point b, double n) {
    return n / std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
    const configuration d = configuration_par_defaut();
    std::vector<codeur_source> codeurs;
    for (const source& s : d.entrees) codeurs.emplace_back(s, 10.0);
    constexpr std::size_t bloc = 256, blocs = 400;
    constexpr std::int64_t pas = 100;  // 10 us
    std::vector<std::uint16_t> codes(bloc);
    std::vector<double> rapide, exact;
    std::int64_t t = 0;
    for (int tour = 0; tour < 15; ++tour) {
        unsigned somme = 0;
        auto a = horloge_bench::now();
        for (std::size_t b = 0; b < blocs; ++b, t += static_cast<std::int64_t>(bloc) * pas)
            for (const codeur_source& c : codeurs) {
                c.codes(t, pas, bloc, codes.data());
                somme += codes[bloc - 1];
            }
        auto m = horloge_bench::now();
        for (std::size_t b = 0; b < blocs / 8; ++b, t += static_cast<std::int64_t>(bloc) * pas)
            for (const source& s : d.entrees)
                for (std::size_t k = 0; k < bloc; ++k)
                    somme += static_cast<unsigned>(code_entree(
                        tension_source(s, static_cast<double>(t + static_cast<std::int64_t>(k) * pas) * secondes_par_tic),
                        10.0));
        auto z = horloge_bench::now();
        puits = somme;
        rapide.push_back(par_seconde(a, m, static_cast<double>(blocs * bloc * codeurs.size())));
        exact.push_back(par_seconde(m, z, static_cast<double>(blocs / 8 * bloc * d.entrees.size())));
    }
    std::sort(rapide.begin(), rapide.end());
    std::sort(exact.begin(), exact.end());
    const double r = rapide[rapide.size() / 2], e = exact[exact.size() / 2];
    const double but = 200e6;
    std::printf("P6 default signals to codes: %.0f million samples/s (exact per-sample formula: %.0f million/s, "
                "%.1fx) (goal >= %.0f million/s) %s\n",
                r / 1e6, e / 1e6, r / e, but / 1e6, r >= but ? "MET" : "MISSED");
    return 0;
}
