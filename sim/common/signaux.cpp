#include "signaux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convertisseur.h"
#include "horloge.h"

namespace simulation {

namespace {

constexpr double deux_pi = 6.283185307179586476925286766559;

// std::floor, exactly, without the library call it costs on a plain x86-64
// build (no SSE4.1): every double beyond 2^52 is an integer already.
inline double plancher(double x) {
  if (std::fabs(x) < 4.0e18) {
    const double i = static_cast<double>(static_cast<std::int64_t>(x));
    return i - static_cast<double>(i > x);  // no branch: the sign of x - i is a coin toss
  }
  return std::floor(x);
}

// Fraction of the period elapsed at t, in [0, 1).
inline double phase(double frequence, double t) {
  const double x = frequence * t;
  double p = x - plancher(x);
  if (!(p >= 0.0 && p < 1.0)) p = 0.0;  // rounding at huge x, or a non-finite product
  return p;
}

// cos(2 pi w) for |w| <= 1/4, within about 7e-9: the series of cos up
// to the 12th power (its first omitted term is below 7e-9 at pi / 2),
// evaluated in Estrin's order so that its products do not wait in a line.
constexpr double d2 = -1.0 / 2.0, d4 = 1.0 / 24.0, d6 = -1.0 / 720.0, d8 = 1.0 / 40320.0,
                 d10 = -1.0 / 3628800.0, d12 = 1.0 / 479001600.0;
// The series' error, amply (every other rounding is far below it).
constexpr double erreur_serie = 2e-8;

inline double serie_cosinus(double w) {
  const double a = w * deux_pi, z = a * a, z2 = z * z, z4 = z2 * z2;
  return ((1.0 + d2 * z) + z2 * (d4 + d6 * z)) + z4 * ((d8 + d10 * z) + z2 * d12);
}

// sin(2 pi p) for p in [0, 1): with q = p or p - 1 in [-1/2, 1/2),
// sin(2 pi q) = sign(q) cos(2 pi (|q| - 1/4)), every step exact but the series.
inline double sinus_rapide(double p) {
  const double q = p >= 0.5 ? p - 1.0 : p;
  const double c = serie_cosinus(std::fabs(q) - 0.25);
  return q < 0.0 ? -c : c;
}

}  // namespace

double tension_source(const source& s, double t) {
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

int sortie_reliee(const source& s) {
  if (s.type == forme::sortie1) return 1;
  if (s.type == forme::sortie2) return 2;
  return 0;
}

codeur_source::codeur_source(const source& s, double pleine_echelle)
    : s_(s),
      pleine_echelle_(pleine_echelle),
      marge_(1e-9 + std::fabs(s.amplitude / pleine_echelle) * 2048.0 * erreur_serie) {
  fixe_ = source_constante(s) || sortie_reliee(s) != 0 || pleine_echelle == 0.0 ||
          std::isnan(pleine_echelle);
  code_fixe_ = code_exact(0.0);
  rapide_ = !fixe_ &&
            (s.type == forme::sinus || s.type == forme::carre || s.type == forme::triangle) &&
            std::isfinite(s.frequence) && std::isfinite(pleine_echelle) &&
            // x within 2^40 of the codes, and 4 A finite (the triangle's rising piece)
            std::fabs(s.amplitude) < 1e300 && std::fabs(s.amplitude / pleine_echelle) < 1e9;
  code_haut_ = code_entree(s.amplitude, pleine_echelle);
  code_bas_ = code_entree(-s.amplitude, pleine_echelle);
}

int codeur_source::code_exact(double t) const {
  return code_entree(tension_source(s_, t), pleine_echelle_);
}

namespace {

// code_entree's rule on x = (v / F + 1) * 2048 + 0.5, with the fast floor.
inline int borner(double plancher_x) {
  if (!(plancher_x > code_minimum)) return code_minimum;
  if (plancher_x >= code_maximum) return code_maximum;
  return static_cast<int>(plancher_x);
}

}  // namespace

int codeur_source::code(double t) const {
  if (fixe_) return code_fixe_;
  if (!rapide_ || s_.type != forme::sinus) return code_exact(t);
  // The same phase and the same operations as the exact formula, the
  // sine aside: the code can differ only if an integer lies within the
  // series' error of x, and there the exact formula decides.
  const double v = s_.amplitude * sinus_rapide(phase(s_.frequence, t));
  const double x = (v / pleine_echelle_ + 1.0) * 2048.0 + 0.5;
  const double bas = plancher(x - marge_);
  if (bas != plancher(x + marge_)) return code_exact(t);
  return borner(bas);
}

namespace {

// Samples of one block: the units hand out a few hundred per call.
constexpr std::size_t bloc = 256;
// Ticks and products of the phase stay below this, where every integer is
// a double and the floor below is exact.
constexpr double limite_exacte = 2251799813685248.0;  // 2^51

}  // namespace

bool codeur_source::par_blocs(std::int64_t debut, std::int64_t pas, std::size_t n) const {
  if (!rapide_ || debut < 0 || pas < 0) return false;
  // The last tick of the block rounded up to whole groups of eight.
  const double dernier =
      static_cast<double>(debut) + static_cast<double>(n + 8) * static_cast<double>(pas);
  return dernier < limite_exacte &&
         std::fabs(s_.frequence) * (dernier * secondes_par_tic) < limite_exacte / 2.0;
}

#if defined(__SSE2__)

namespace {

// Two samples at a time. Every operation is the one the exact formula
// makes, lane by lane, so a square's or a triangle's code is exact. The
// floor is that of a double below 2^51: added to and taken from 1.5 x
// 2^52, which rounds it to the nearest integer r, so x - r is exact and in
// [-1/2, 1/2], and floor(x) is r or r - 1.
struct constantes_simd {
  __m128d magique = _mm_set1_pd(6755399441055744.0);
  __m128d un = _mm_set1_pd(1.0), demi = _mm_set1_pd(0.5), quart = _mm_set1_pd(0.25);
  __m128d moins_zero = _mm_set1_pd(-0.0);
  __m128d zero = _mm_setzero_pd(), maximum = _mm_set1_pd(code_maximum);
  __m128d moins_un = _mm_set1_pd(-1.0);
};

inline __m128d arrondi2(const constantes_simd& k, __m128d x) {
  return _mm_sub_pd(_mm_add_pd(x, k.magique), k.magique);
}

inline __m128d choisir(__m128d masque, __m128d oui, __m128d non) {
  return _mm_or_pd(_mm_and_pd(masque, oui), _mm_andnot_pd(masque, non));
}

struct parametres_bloc {
  double frequence, amplitude, pleine_echelle, echelle_sinus, marge, haut, bas;
  double marge_phase;  // a table's square: doubtful within this of a half period's edge
};

// Those of source s on full scale `pleine_echelle`, a square's two codes
// `haut` and `bas`, with the caller's margins.
parametres_bloc parametres_de(const source& s, double pleine_echelle, int haut, int bas,
                              double marge, double marge_phase) {
  return {s.frequence,
          s.amplitude,
          pleine_echelle,
          s.amplitude * (2048.0 / pleine_echelle),
          marge,
          static_cast<double>(haut),
          static_cast<double>(bas),
          marge_phase};
}

// -1 where the lane is in doubt, the code clamped to 0..4095 elsewhere;
// doubtful when y is within the margin of an integer (c = floor(y)).
inline __m128d code_ou_doute(const constantes_simd& k, const parametres_bloc& b, __m128d y,
                             __m128d c, __m128d* doute) {
  const __m128d m = _mm_set1_pd(b.marge), reste = _mm_sub_pd(y, c);
  const __m128d douteux =
      _mm_or_pd(_mm_cmplt_pd(reste, m), _mm_cmpgt_pd(reste, _mm_sub_pd(k.un, m)));
  *doute = _mm_or_pd(*doute, douteux);
  return choisir(douteux, k.moins_un, _mm_min_pd(_mm_max_pd(c, k.zero), k.maximum));
}

// The codes of two samples at ticks td (exact doubles), as doubles; -1 for
// a sine sample too close to a boundary (*doute gets its lane). For a
// table (Table), a square's and a triangle's codes, exact here, are also
// put in doubt where another repetition, its phase off by at most
// marge_phase, could give another code.
template <forme F, bool Table = false>
inline __m128d codes2(const constantes_simd& k, const parametres_bloc& b, __m128d td,
                      __m128d* doute) {
  const __m128d t = _mm_mul_pd(td, _mm_set1_pd(secondes_par_tic));
  const __m128d x = _mm_mul_pd(_mm_set1_pd(b.frequence), t);
  const __m128d d = _mm_sub_pd(x, arrondi2(k, x));  // the phase less 0 or 1
  if constexpr (F == forme::carre) {
    // phase < 1/2 exactly when 0 <= d < 1/2 (d = -1/2 is the phase 1/2)
    const __m128d premiere = _mm_and_pd(_mm_cmpge_pd(d, k.zero), _mm_cmplt_pd(d, k.demi));
    const __m128d code = choisir(premiere, _mm_set1_pd(b.haut), _mm_set1_pd(b.bas));
    if constexpr (!Table) {
      return code;
    } else {
      // Edges at the phases 0 and 1/2: |d| near 0 or near 1/2.
      const __m128d m = _mm_set1_pd(b.marge_phase), e = _mm_andnot_pd(k.moins_zero, d);
      const __m128d douteux = _mm_or_pd(_mm_cmple_pd(e, m), _mm_cmpge_pd(e, _mm_sub_pd(k.demi, m)));
      *doute = _mm_or_pd(*doute, douteux);
      return choisir(douteux, k.moins_un, code);
    }
  } else if constexpr (F == forme::triangle) {
    // The phase itself, as x - floor(x) gives it (d + 1 is exact).
    const __m128d p = _mm_add_pd(d, _mm_and_pd(_mm_cmplt_pd(d, k.zero), k.un));
    // A (4 p) is (A 4) p to the bit (one rounding of the same product),
    // so the three pieces are A times 4p, 2 - 4p, 4p - 4.
    const __m128d quatre = _mm_set1_pd(4.0);
    const __m128d p4 = _mm_mul_pd(quatre, p);
    const __m128d u = choisir(_mm_cmplt_pd(p, k.quart), p4,
                              choisir(_mm_cmplt_pd(p, _mm_set1_pd(0.75)),
                                      _mm_sub_pd(_mm_set1_pd(2.0), p4), _mm_sub_pd(p4, quatre)));
    const __m128d v = _mm_mul_pd(_mm_set1_pd(b.amplitude), u);
    // |y| stays far below 2^51 (|A / F| is bounded): the floor is exact.
    const __m128d y =
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_div_pd(v, _mm_set1_pd(b.pleine_echelle)), k.un),
                              _mm_set1_pd(2048.0)),
                   k.demi);
    const __m128d r = arrondi2(k, y);
    const __m128d c = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, y), k.un));
    if constexpr (Table) return code_ou_doute(k, b, y, c, doute);
    return _mm_min_pd(_mm_max_pd(c, k.zero), k.maximum);
  } else {
    // sin(2 pi d) = sign(d) cos(2 pi (|d| - 1/4)), d in [-1/2, 1/2].
    const __m128d signe = _mm_and_pd(d, k.moins_zero);
    const __m128d w = _mm_sub_pd(_mm_andnot_pd(k.moins_zero, d), k.quart);
    const __m128d a = _mm_mul_pd(w, _mm_set1_pd(deux_pi)), z = _mm_mul_pd(a, a);
    const __m128d z2 = _mm_mul_pd(z, z), z4 = _mm_mul_pd(z2, z2);
    const auto affine = [&](double c0, double c1) {
      return _mm_add_pd(_mm_set1_pd(c0), _mm_mul_pd(_mm_set1_pd(c1), z));
    };
    const __m128d bas_serie = _mm_add_pd(affine(1.0, d2), _mm_mul_pd(z2, affine(d4, d6)));
    const __m128d haut_serie = _mm_add_pd(affine(d8, d10), _mm_mul_pd(z2, _mm_set1_pd(d12)));
    const __m128d s = _mm_xor_pd(_mm_add_pd(bas_serie, _mm_mul_pd(z4, haut_serie)), signe);
    // x within the margin of the exact formula's (product for quotient,
    // series for sin); clamped where the code no longer moves.
    // |y| stays far below 2^51 (|A / F| is bounded): the floor is exact;
    // beyond the codes a doubt near an integer is rare and only slower.
    const __m128d y = _mm_add_pd(_mm_mul_pd(s, _mm_set1_pd(b.echelle_sinus)), _mm_set1_pd(2048.5));
    const __m128d r = arrondi2(k, y);
    const __m128d c = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, y), k.un));
    return code_ou_doute(k, b, y, c, doute);
  }
}

// Eight codes from eight doubles (each 0..4095, or -1 -> 0xFFFF).
inline void ranger8(std::uint16_t* sortie, __m128d a, __m128d b, __m128d c, __m128d d) {
  const __m128i ab = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
  const __m128i cd = _mm_unpacklo_epi64(_mm_cvttpd_epi32(c), _mm_cvttpd_epi32(d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sortie), _mm_packs_epi32(ab, cd));
}

// n codes (rounded up to eight: sortie has the room) from tick debut on.
template <forme F, bool Table = false>
bool remplir(const parametres_bloc& b, double debut, double pas, std::size_t n,
             std::uint16_t* sortie) {
  const constantes_simd k;
  __m128d doute = _mm_setzero_pd();
  __m128d td = _mm_set_pd(debut + pas, debut);
  const __m128d saut = _mm_set1_pd(2.0 * pas);
  for (std::size_t i = 0; i < n; i += 8) {
    const __m128d a = codes2<F, Table>(k, b, td, &doute);
    td = _mm_add_pd(td, saut);
    const __m128d c = codes2<F, Table>(k, b, td, &doute);
    td = _mm_add_pd(td, saut);
    const __m128d e = codes2<F, Table>(k, b, td, &doute);
    td = _mm_add_pd(td, saut);
    const __m128d g = codes2<F, Table>(k, b, td, &doute);
    td = _mm_add_pd(td, saut);
    ranger8(sortie + i, a, c, e, g);
  }
  return _mm_movemask_pd(doute) != 0;
}

}  // namespace

void codeur_source::bloc_rapide(std::int64_t debut, std::int64_t pas, std::size_t n,
                                std::uint16_t* sortie) const {
  const parametres_bloc b = parametres_de(s_, pleine_echelle_, code_haut_, code_bas_, marge_, 0.0);
  const auto d = static_cast<double>(debut), p = static_cast<double>(pas);
  bool doute = false;
  switch (s_.type) {
    case forme::carre:
      remplir<forme::carre>(b, d, p, n, sortie);
      break;
    case forme::triangle:
      remplir<forme::triangle>(b, d, p, n, sortie);
      break;
    default:
      doute = remplir<forme::sinus>(b, d, p, n, sortie);
      break;
  }
  if (!doute) return;
  for (std::size_t k = 0; k < n; ++k)
    if (sortie[k] == 0xFFFF)
      sortie[k] = static_cast<std::uint16_t>(code_exact(
          static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic));
}

#else

// Without SSE2: sample by sample, with the same margin for the sine.
void codeur_source::bloc_rapide(std::int64_t debut, std::int64_t pas, std::size_t n,
                                std::uint16_t* sortie) const {
  for (std::size_t k = 0; k < n; ++k)
    sortie[k] = static_cast<std::uint16_t>(
        code(static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic));
}

#endif

void codeur_source::codes(std::int64_t debut, std::int64_t pas, std::size_t n,
                          std::uint16_t* sortie, std::ptrdiff_t foulee, unsigned decalage) const {
  if (fixe_) {
    const auto c = static_cast<std::uint16_t>(code_fixe_ << decalage);
    for (std::size_t k = 0; k < n; ++k) sortie[static_cast<std::ptrdiff_t>(k) * foulee] = c;
    return;
  }
  if (!par_blocs(debut, pas, n)) {
    for (std::size_t k = 0; k < n; ++k) {
      const double t =
          static_cast<double>(debut + static_cast<std::int64_t>(k) * pas) * secondes_par_tic;
      sortie[static_cast<std::ptrdiff_t>(k) * foulee] =
          static_cast<std::uint16_t>(code(t) << decalage);
    }
    return;
  }
  alignas(16) std::uint16_t tampon[bloc + 8];
  for (std::size_t fait = 0; fait < n; fait += bloc) {
    const std::size_t m = std::min(bloc, n - fait);
    bloc_rapide(debut + static_cast<std::int64_t>(fait) * pas, pas, m, tampon);
    std::uint16_t* o = sortie + static_cast<std::ptrdiff_t>(fait) * foulee;
    if (foulee == 1 && decalage == 0) {
      std::memcpy(o, tampon, m * sizeof *o);
      continue;
    }
    for (std::size_t k = 0; k < m; ++k)
      o[static_cast<std::ptrdiff_t>(k) * foulee] =
          static_cast<std::uint16_t>(tampon[k] << decalage);
  }
}

// --- tables of one repetition -------------------------------------------------

namespace {

constexpr double u_arrondi = 1.1102230246251565e-16;  // 2^-53, a rounding's relative error
// A table serves ticks up to its horizon (2^37 ticks: 3.8 hours), then one
// 16 times further is built when a run goes past it, up to 2^49.
constexpr std::int64_t horizon_initial = std::int64_t{1} << 37;
constexpr std::int64_t horizon_max = std::int64_t{1} << 49;

}  // namespace

bool codeur_source::chercher_repetition(std::int64_t pas) {
  suivi_longueur_ = 0;
#if defined(__SSE2__)
  if (!rapide_ || !(s_.frequence > 0.0) || pas <= 0) return false;
  const double fd = s_.frequence * secondes_par_tic;  // periods per tick, rounded once
  const double q = fd * static_cast<double>(pas);     // periods per sample
  if (!(q > 0.0) || !std::isfinite(q)) return false;
  for (int cycles = 1; cycles <= 64; ++cycles) {
    const double n = std::round(cycles / q);
    if (n > static_cast<double>(longueur_table_max) ||
        n * static_cast<double>(pas) > static_cast<double>(horizon_initial))
      break;
    if (n < 1.0) continue;
    // b is N pas f D within 4u|b| (fd and the product rounded once each,
    // N pas exact), so r = N pas f D - cycles is within ecart of b - cycles.
    const double b = (n * static_cast<double>(pas)) * fd;
    const double ecart = std::fabs(b - cycles);
    if (ecart <= 8.0 * u_arrondi * cycles) {
      suivi_longueur_ = static_cast<std::size_t>(n);
      suivi_ecart_ = ecart + 4.0 * u_arrondi * std::fabs(b);
      return true;
    }
  }
#endif
  return false;
}

void codeur_source::construire_table(std::int64_t dernier) {
  table_.reset();
  const std::size_t n = suivi_longueur_;
  suivi_longueur_ = 0;  // unless the table below is made
#if defined(__SSE2__)
  std::int64_t horizon = horizon_initial;
  while (horizon < dernier && horizon < horizon_max) horizon *= 16;
  if (dernier > horizon) return;
  // Ticks T and T' = T + m N pas up to the horizon: the formula's phases
  // x - floor(x), x = fl(f fl(T D)), are each within 2.0001 u f D T of the
  // real one, and the real ones differ by m r (mod 1), |m r| <= horizon /
  // (N pas) ecart: two samples a whole number of repetitions apart have
  // phases within delta of each other, modulo 1.
  const double fd = s_.frequence * secondes_par_tic;
  const double xi = fd * static_cast<double>(horizon) * (1.0 + 8.0 * u_arrondi);
  if (!(xi < limite_exacte / 2.0)) return;
  const double repetitions =
      static_cast<double>(horizon) / (static_cast<double>(n) * static_cast<double>(suivi_pas_));
  const double delta = 1.01 * (2.0 * xi * 2.0001 * u_arrondi + repetitions * suivi_ecart_);
  // The code moves with the phase by at most its slope (2048 |A / F| times
  // 2 pi for a sine, 4 for a triangle); each evaluation of the formula
  // rounds y by less than 2048 u (13 |A / F| + 3); the series' own margin
  // on top for a sine. A square changes code at the phases 0 and 1/2 only.
  const double rapport = std::fabs(s_.amplitude / pleine_echelle_);
  const double arrondis = 2048.0 * 32.0 * u_arrondi * (rapport + 1.0) + 1e-9;
  double marge = 0.0;
  if (s_.type == forme::sinus)
    marge = marge_ + 2048.0 * deux_pi * rapport * delta + arrondis;
  else if (s_.type == forme::triangle)
    marge = 2048.0 * 4.0 * rapport * delta + arrondis;
  if (!(marge < 0.25) || !(delta < 0.05)) return;  // most codes in doubt: the blocks do better

  std::shared_ptr<table_repetition> t;
  try {
    t = std::make_shared<table_repetition>();
    t->codes.resize(n + 8);  // remplir writes whole groups of eight
  } catch (const std::bad_alloc&) {
    return;  // the blocks do without (the units' entry points throw nothing)
  }
  t->pas = suivi_pas_;
  t->base = suivi_base_;
  t->horizon = horizon;
  const parametres_bloc b = parametres_de(s_, pleine_echelle_, code_haut_, code_bas_, marge, delta);
  const auto d = static_cast<double>(suivi_base_), p = static_cast<double>(suivi_pas_);
  switch (s_.type) {
    case forme::carre:
      remplir<forme::carre, true>(b, d, p, n, t->codes.data());
      break;
    case forme::triangle:
      remplir<forme::triangle, true>(b, d, p, n, t->codes.data());
      break;
    default:
      remplir<forme::sinus, true>(b, d, p, n, t->codes.data());
      break;
  }
  t->codes.resize(n);
  const auto douteux =
      static_cast<std::size_t>(std::count(t->codes.begin(), t->codes.end(), 0xFFFF));
  if (douteux > n / 16) return;
  suivi_longueur_ = n;
  table_ = std::move(t);
#else
  (void)dernier;
  (void)n;
#endif
}

void codeur_source::lire_table(std::int64_t debut, std::size_t j, std::size_t n,
                               std::uint16_t* sortie, std::ptrdiff_t foulee,
                               unsigned decalage) const {
  const table_repetition& t = *table_;
  const std::size_t longueur = t.codes.size();
  for (std::size_t k = 0; k < n; j = 0) {
    const std::size_t m = std::min(n - k, longueur - j);
    const std::uint16_t* c = t.codes.data() + j;
    std::uint16_t* o = sortie + static_cast<std::ptrdiff_t>(k) * foulee;
    for (std::size_t i = 0; i < m; ++i) {
      int code = c[i];
      if (code == 0xFFFF) [[unlikely]]
        code = code_exact(static_cast<double>(debut + static_cast<std::int64_t>(k + i) * t.pas) *
                          secondes_par_tic);
      o[static_cast<std::ptrdiff_t>(i) * foulee] = static_cast<std::uint16_t>(code << decalage);
    }
    k += m;
  }
}

void codeur_source::codes_suivis(std::int64_t debut, std::int64_t pas, std::size_t n,
                                 std::uint16_t* sortie, std::ptrdiff_t foulee, unsigned decalage) {
  if (fixe_ || !rapide_ || n == 0 || debut < 0 || pas <= 0) {
    codes(debut, pas, n, sortie, foulee, decalage);
    return;
  }
  // The piece that follows the last one read from the table: the same run.
  bool suite = debut == suivi_suivant_ && pas == suivi_pas_;
  suivi_suivant_ = -1;
  if (!suite) {
    const std::int64_t base = debut % pas;
    if (pas != suivi_pas_ || base != suivi_base_) {  // another run
      suivi_pas_ = pas;
      suivi_base_ = base;
      suivi_produits_ = 0;
      table_.reset();
      chercher_repetition(pas);
    }
  }
  // The last tick, first in doubles: no table reaches 2^49, no overflow below.
  const double dernier_approche =
      static_cast<double>(debut) + static_cast<double>(n - 1) * static_cast<double>(pas);
  if (suivi_longueur_ != 0 && dernier_approche < static_cast<double>(horizon_max)) {
    const std::int64_t dernier = debut + static_cast<std::int64_t>(n - 1) * pas;
    // Built once the run has produced a repetition's worth the usual way,
    // so that a short run never pays for it, or at once for a long one.
    const bool longue = suivi_produits_ >= suivi_longueur_ || suivi_prevus_ / 2 >= suivi_longueur_;
    if (table_ ? dernier > table_->horizon : longue) {
      construire_table(dernier);
      suite = false;
    }
    if (table_ && dernier <= table_->horizon) {
      const std::size_t longueur = table_->codes.size();
      const std::size_t j = suite ? suivi_indice_
                                  : static_cast<std::size_t>(((debut - suivi_base_) / pas) %
                                                             static_cast<std::int64_t>(longueur));
      lire_table(debut, j, n, sortie, foulee, decalage);
      std::size_t apres = j + n;
      if (apres >= longueur)
        apres = apres - longueur < longueur ? apres - longueur : apres % longueur;
      suivi_suivant_ = dernier + pas;
      suivi_indice_ = apres;
      return;
    }
  }
  codes(debut, pas, n, sortie, foulee, decalage);
  suivi_produits_ += n;
}

bool source_constante(const source& s) {
  // A waveform of frequency 0 stays at its phase-0 value.
  if (s.type == forme::constante) return true;
  return sortie_reliee(s) == 0 && s.frequence == 0.0;
}

}  // namespace simulation
