#include "memoire.h"

#include <algorithm>
#include <cstring>
#if defined(_WIN32) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sp5_simule {

// A LireFifo copies its few hundred bytes into the caller's buffer, and the
// memory's words where an acquisition is not constant: the mingw build's
// memcpy is the C runtime's (msvcrt.dll), which under Wine costs as much as
// the rest of the call. Eight words at a time there; elsewhere the C
// library's own, faster still at that size.
void copier_mots(std::uint16_t* vers, const std::uint16_t* de, std::size_t n) {
  if (n == 0) return;  // `de` may then be null, which memcpy does not allow
#if defined(_WIN32) && defined(__SSE2__)
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vers + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(de + i)));
  for (; i < n; ++i) vers[i] = de[i];
#else
  std::memcpy(vers, de, n * sizeof *vers);
#endif
}

void memoire_echantillons::copier(std::uint32_t adresse, const std::uint16_t* mots,
                                  std::uint32_t n) {
  regler();
  n = std::min(n, taille_memoire);
  const std::uint32_t debut = adresse & masque_adresse;
  const std::uint32_t avant_fin = std::min(n, taille_memoire - debut);
  copier_mots(mots_.data() + debut, mots, avant_fin);
  copier_mots(mots_.data(), mots + avant_fin, n - avant_fin);
}

void memoire_echantillons::nouvelle_dette(std::uint64_t acquisition, std::uint32_t base,
                                          std::uint64_t indice, std::uint32_t n,
                                          const std::uint16_t* trame, int nb_voies) {
  if (n == 0) return;
  // Two runs at most are owed: an older one still to be seen is written out
  // (the memory then holds it, the newer ones go on top of it).
  if (ancienne_.existe) ecrire_dette(ancienne_);
  ancienne_ = courante_;
  dette& c = courante_;
  c = dette{};
  c.existe = true;
  c.acquisition = acquisition;
  c.base = base;
  c.premier = indice;
  c.nombre = n;
  c.nb_voies = std::clamp(nb_voies, 1, static_cast<int>(nb_voies_unite));
  std::copy(trame, trame + c.nb_voies, c.trame.begin());
  // Until it wraps over itself the new run shows its words from its first
  // address on: it covers the older one once it has this many.
  if (ancienne_.existe) {
    const std::uint32_t decalage = (ancienne_.debut_visible() - c.debut_visible()) & masque_adresse;
    couvre_a_ = std::min<std::uint64_t>(taille_memoire,
                                        std::uint64_t{decalage} + ancienne_.longueur_visible());
    if (c.nombre >= couvre_a_) ancienne_.existe = false;
  }
}

std::uint32_t memoire_echantillons::dette::debut_visible() const {
  const std::uint64_t masques = nombre > taille_memoire ? nombre - taille_memoire : 0;
  return static_cast<std::uint32_t>((base + premier + masques) & masque_adresse);
}

std::uint32_t memoire_echantillons::dette::longueur_visible() const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(nombre, taille_memoire));
}

void memoire_echantillons::ecrire_dette(const dette& d) const {
  const std::uint64_t masques = d.nombre > taille_memoire ? d.nombre - taille_memoire : 0;
  const std::uint64_t premier = d.premier + masques;
  const auto voies = static_cast<std::uint64_t>(d.nb_voies);
  auto position = static_cast<std::size_t>(premier % voies);
  std::uint32_t adresse = d.debut_visible();
  for (std::uint32_t k = d.longueur_visible(); k > 0; --k) {
    mots_[adresse] = d.trame[position];
    adresse = (adresse + 1) & masque_adresse;
    if (++position == voies) position = 0;
  }
}

void memoire_echantillons::regler_tout() const {
  if (ancienne_.existe) ecrire_dette(ancienne_);
  if (courante_.existe) ecrire_dette(courante_);
  ancienne_.existe = false;
  courante_.existe = false;
}

}  // namespace sp5_simule
