// The unit's sample memory: 262144 words, addresses wrapping at the top.
//
// An acquisition of constant inputs (every frame the same words) does not
// write its samples as they are delivered: the memory owes them, as the
// range they cover and the one frame they repeat, and writes them out the
// first time anything else reads or writes it. Nothing but an output
// playing its waveform ever reads the memory, and a repeated full-memory
// acquisition would otherwise write half a megabyte each time that nobody
// reads, through the caches the driver's decoding needs at that moment.
// What any read sees is exactly what eager writes would have left: the
// owed acquisitions are written out in order, older first, and an owed
// acquisition whose every address a later one covers is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "registres.h"

namespace sp5_simule {

// n words from `de` to `vers` (no overlap).
void copier_mots(std::uint16_t* vers, const std::uint16_t* de, std::size_t n);

class memoire_echantillons {
 public:
  std::uint16_t lire(std::uint32_t adresse) const {
    regler();
    return mots_[adresse & masque_adresse];
  }
  void ecrire(std::uint32_t adresse, std::uint16_t mot) {
    regler();
    mots_[adresse & masque_adresse] = mot;
  }
  // n words from `adresse` on, wrapping.
  void copier(std::uint32_t adresse, const std::uint16_t* mots, std::uint32_t n);
  // Words [indice, indice + n) of constant acquisition number
  // `acquisition`, which stores its word i at base + i, word i being
  // trame[i % nb_voies] (1 to 8 words). Following on from the words last
  // owed, of the same acquisition, they extend them: a few instructions,
  // at every LireFifo.
  void devoir(std::uint64_t acquisition, std::uint32_t base, std::uint64_t indice, std::uint32_t n,
              const std::uint16_t* trame, int nb_voies) {
    dette& c = courante_;
    if (c.existe && c.acquisition == acquisition && c.premier + c.nombre == indice) {
      c.nombre += n;
      if (ancienne_.existe && c.nombre >= couvre_a_) ancienne_.existe = false;
      return;
    }
    nouvelle_dette(acquisition, base, indice, n, trame, nb_voies);
  }

 private:
  // A run of owed words: indices [premier, premier + nombre) stored from
  // base + premier on; only its last taille_memoire words are still to be
  // seen.
  struct dette {
    bool existe = false;
    std::uint64_t acquisition = 0;
    std::uint32_t base = 0;
    std::uint64_t premier = 0;
    std::uint64_t nombre = 0;
    int nb_voies = 1;
    std::array<std::uint16_t, nb_voies_unite> trame{};

    std::uint32_t debut_visible() const;
    std::uint32_t longueur_visible() const;
  };

  void nouvelle_dette(std::uint64_t acquisition, std::uint32_t base, std::uint64_t indice,
                      std::uint32_t n, const std::uint16_t* trame, int nb_voies);
  // Writes out what is owed, in order.
  void regler() const {
    if (ancienne_.existe || courante_.existe) regler_tout();
  }
  void regler_tout() const;
  void ecrire_dette(const dette& d) const;

  // Written out lazily by readers: the content a read sees is the same.
  mutable std::array<std::uint16_t, taille_memoire> mots_{};
  mutable dette ancienne_{};
  mutable dette courante_{};
  // The count of words at which courante_ covers every address ancienne_
  // still shows, which may then be forgotten.
  std::uint64_t couvre_a_ = 0;
};

}  // namespace sp5_simule
