#include "signaux.h"

#include <array>
#include <cmath>

#include "convertisseur.h"
#include "horloge.h"

namespace simulation {

namespace {

constexpr double deux_pi = 6.283185307179586476925286766559;

// std::floor, exactly, without the library call it costs on a plain x86-64
// build (no SSE4.1): every double beyond 2^52 is an integer already.
inline double plancher(double x)
{
    if (std::fabs(x) < 4.0e18) {
        const double i = static_cast<double>(static_cast<std::int64_t>(x));
        return i - static_cast<double>(i > x);  // no branch: the sign of x - i is a coin toss
    }
    return std::floor(x);
}

// Fraction of the period elapsed at t, in [0, 1).
inline double phase(double frequence, double t)
{
    const double x = frequence * t;
    double p = x - plancher(x);
    if (!(p >= 0.0 && p < 1.0)) p = 0.0;  // rounding at huge x, or a non-finite product
    return p;
}

// sin and cos of 2 pi j / N, j = 0..N: the sine of 2 pi p is then that of
// the nearest point turned by at most pi / N, whose series below is exact
// to a few units in the last place.
constexpr int N = 1024;

struct table_sinus {
    std::array<double, N + 1> s, c;
    table_sinus()
    {
        for (int j = 0; j <= N; ++j) {
            s[static_cast<std::size_t>(j)] = std::sin(deux_pi * j / N);
            c[static_cast<std::size_t>(j)] = std::cos(deux_pi * j / N);
        }
    }
};

const table_sinus& table()
{
    static const table_sinus t;
    return t;
}

// sin(2 pi p) for p in [0, 1), within about 1e-15.
inline double sinus_rapide(const table_sinus& t, double p)
{
    const double y = p * N;
    const int j = static_cast<int>(y + 0.5);
    const double a = (y - j) * (deux_pi / N);  // |a| <= pi / N
    const double a2 = a * a;
    const double sa = a * (1.0 - a2 * (1.0 / 6.0 - a2 * (1.0 / 120.0)));
    const double ca = 1.0 - a2 * (0.5 - a2 * (1.0 / 24.0 - a2 * (1.0 / 720.0)));
    const auto k = static_cast<std::size_t>(j);
    return t.s[k] * ca + t.c[k] * sa;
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

codeur_source::codeur_source(const source& s, double pleine_echelle)
    : s_(s), pleine_echelle_(pleine_echelle),
      marge_(1e-9 + std::fabs(s.amplitude / pleine_echelle) * 2048.0 * 1e-12),
      sinus_(s.type == forme::sinus && std::isfinite(s.amplitude) && pleine_echelle != 0.0 &&
             std::isfinite(pleine_echelle) && std::isfinite(marge_))
{
    table();
}

int codeur_source::code_exact(double t) const
{
    return code_entree(tension_source(s_, t), pleine_echelle_);
}

namespace {

// code_entree's rule on x = (v / F + 1) * 2048 + 0.5, with the fast floor.
inline int borner(double plancher_x)
{
    if (!(plancher_x > code_minimum)) return code_minimum;
    if (plancher_x >= code_maximum) return code_maximum;
    return static_cast<int>(plancher_x);
}

}  // namespace

int codeur_source::code(double t) const
{
    if (!sinus_) {
        if (pleine_echelle_ == 0.0 || std::isnan(pleine_echelle_)) return code_milieu;
        const double v = tension_source(s_, t);
        if (std::isnan(v)) return code_milieu;
        return borner(plancher((v / pleine_echelle_ + 1.0) * 2048.0 + 0.5));
    }
    // The same phase and the same operations as the exact formula, the
    // sine aside: the code can differ only if an integer lies within the
    // series' error of x, and there the exact formula decides.
    const double v = s_.amplitude * sinus_rapide(table(), phase(s_.frequence, t));
    const double x = (v / pleine_echelle_ + 1.0) * 2048.0 + 0.5;
    const double bas = plancher(x - marge_);
    if (bas != plancher(x + marge_)) return code_exact(t);
    return borner(bas);
}

void codeur_source::codes(std::int64_t debut, std::int64_t pas, std::size_t n, std::uint16_t* sortie) const
{
    if (source_constante(s_) || sortie_reliee(s_) != 0 || pleine_echelle_ == 0.0 ||
        !std::isfinite(pleine_echelle_) || !std::isfinite(marge_)) {
        if (source_constante(s_) || sortie_reliee(s_) != 0) {
            const auto c = static_cast<std::uint16_t>(code(0.0));
            for (std::size_t k = 0; k < n; ++k) sortie[k] = c;
            return;
        }
        for (std::size_t k = 0; k < n; ++k)
            sortie[k] = static_cast<std::uint16_t>(
                code(static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic));
        return;
    }
    // x is computed with a product instead of code_entree's division (and
    // from the series for a sine): within the margin of it. The loop has no
    // branch that depends on the data; the rare samples whose x lies that
    // close to a code boundary are marked and done again exactly.
    const table_sinus& tb = table();
    const double echelle = 2048.0 / pleine_echelle_, marge = marge_;
    const double echelle_sinus = s_.amplitude * echelle;
    std::uint64_t douteux = 0;  // samples marked so far (their codes are set to 0xFFFF)
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
        double x;
        if (sinus_) {
            x = sinus_rapide(tb, phase(s_.frequence, t)) * echelle_sinus + 2048.5;
        } else {
            x = tension_source(s_, t) * echelle + 2048.5;
        }
        const double bas = plancher(x - marge), haut = plancher(x + marge);
        const bool sur = bas == haut;
        const double c = bas < 0.0 ? 0.0 : (bas > 4095.0 ? 4095.0 : bas);
        sortie[k] = sur ? static_cast<std::uint16_t>(c) : std::uint16_t{0xFFFF};
        douteux += !sur;
    }
    for (std::size_t k = 0; douteux > 0 && k < n; ++k)
        if (sortie[k] == 0xFFFF) {
            sortie[k] = static_cast<std::uint16_t>(
                code_exact(static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic));
            --douteux;
        }
}

bool source_constante(const source& s)
{
    // A waveform of frequency 0 stays at its phase-0 value.
    if (s.type == forme::constante) return true;
    return sortie_reliee(s) == 0 && s.frequence == 0.0;
}

}  // namespace simulation
