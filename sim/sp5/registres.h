// The SP5 unit's registers as the simulated unit understands them. Every
// register is 8 bits; a wider field spreads over consecutive registers, least
// significant byte first.
#pragma once

#include <array>
#include <cstdint>

namespace sp5_simule {

constexpr unsigned nb_registres = 256;
constexpr unsigned bits_registre = 8;
constexpr unsigned bits_code = 12;  // sample, threshold and output codes

// A field over consecutive registers, least significant byte first, masked
// to its width.
struct champ {
  unsigned premier;
  unsigned largeur;  // bits

  constexpr unsigned nb_octets() const { return (largeur + bits_registre - 1) / bits_registre; }
  constexpr unsigned dernier() const { return premier + nb_octets() - 1; }
  constexpr std::uint64_t masque() const { return (std::uint64_t{1} << largeur) - 1; }
};

// Bits decalage .. decalage + largeur - 1 of a register or of a wider field.
struct sous_champ {
  unsigned decalage;
  unsigned largeur;

  constexpr unsigned masque() const { return (1u << largeur) - 1; }
  constexpr unsigned extraire(std::uint64_t v) const {
    return static_cast<unsigned>(v >> decalage) & masque();
  }
};

// Registers of one byte.
enum registre : unsigned {
  VOIES_ACTIVES = 0,   // bit k: channel k converted
  DIFFERENTIEL = 12,   // bit k (k < 4): channel k reads e_k - e_{k+4}
  DECLENCHEMENT = 29,  // trigger mode, bits below
  HYSTERESIS = 35,     // 8 bits, in codes
  CONTROLE = 36,       // run bits, below
  CHARGEMENT = 69,     // bit 0: FIFO writes go into the load window
  REPETITION = 76,     // bit 0: output 1 repeats, bit 1: output 2
};

// Fields over several registers.
constexpr champ CALIBRES{1, 24};   // channel k's range code in bits 3k..3k+2
constexpr champ PERIODE{4, 40};    // code P, period (P + 1) x 0.1 us
constexpr champ NB_POINTS{9, 24};  // frame count
constexpr champ NB_POINTS_S1{13, 18};
constexpr champ NB_POINTS_S2{16, 18};
constexpr champ PERIODE_S1{19, 40};  // code, period (code + 1) x 0.2 us
constexpr champ PERIODE_S2{24, 40};
constexpr champ SEUIL{30, bits_code};       // threshold code
constexpr champ PRETRIGGER{32, 18};         // frame count
constexpr champ FENETRE_DEBUT{70, 18};      // first address
constexpr champ FENETRE_FIN{73, 18};        // last address (inclusive)
constexpr champ VALEUR_S1{100, bits_code};  // direct code of output 1
constexpr champ VALEUR_S2{102, bits_code};  // output 2

// Channel k's direct-reading word, written by the unit alone.
constexpr unsigned nb_voies_unite = 8;
constexpr champ resultat_direct(unsigned voie) { return {83 + 2 * voie, 16}; }
constexpr unsigned LECTURE_DIRECTE = resultat_direct(0).premier;
constexpr unsigned LECTURE_DIRECTE_FIN = resultat_direct(nb_voies_unite - 1).dernier();

// Channel k's 3-bit range code in CALIBRES.
constexpr sous_champ calibre(unsigned voie) { return {3 * voie, 3}; }
// Channels 0..3 pair with channels 4..7.
constexpr unsigned nb_paires = nb_voies_unite / 2;

// Register 29.
constexpr std::uint8_t DECL_EXTERNE = 1u << 0;
constexpr std::uint8_t DECL_INTERNE = 1u << 1;
constexpr std::uint8_t DECL_MONTANT = 1u << 2;
constexpr std::uint8_t DECL_SOUPLE = 1u << 3;
constexpr sous_champ DECL_VOIE{4, 3};  // the trigger channel

// Register 36; bits 3, 6 and 7 are stored and mean nothing.
constexpr std::uint8_t CTRL_CONVERSION = 1u << 0;
constexpr std::uint8_t CTRL_SORTIE1 = 1u << 1;
constexpr std::uint8_t CTRL_SORTIE2 = 1u << 2;
constexpr std::uint8_t CTRL_LECTURE = 1u << 4;
constexpr std::uint8_t CTRL_VERROU = 1u << 5;

// Register 69 and 76.
constexpr std::uint8_t CHARGEMENT_ACTIF = 1u << 0;
constexpr std::uint8_t REPET_SORTIE1 = 1u << 0;
constexpr std::uint8_t REPET_SORTIE2 = 1u << 1;

// Words of sample memory, as many as the load window's addresses reach.
constexpr std::uint32_t taille_memoire = std::uint32_t{1} << FENETRE_DEBUT.largeur;
constexpr std::uint32_t masque_adresse = taille_memoire - 1;
// A sample word is its code in the top bits of 16; an output plays the low
// bits of a stored word.
constexpr unsigned decalage_code = 2 * bits_registre - bits_code;
constexpr unsigned masque_code = (1u << bits_code) - 1;
constexpr int taille_fifo_max = 256;

// Full scale of each 3-bit range code; code 3 is a range of full scale 0
// and code 7 is no range at all: both read mid-scale (code 2048).
constexpr double pleines_echelles[1u << calibre(0).largeur] = {10, 2, 0.2, 0, 5, 1, 0.1, 0};

// What the unit has at each register number. A write to a register it does
// not have, or to a read-only one, is the guest's error (the unit journals it).
enum class genre_registre : std::uint8_t { absent, lecture_seule, ordinaire };

constexpr std::array<genre_registre, nb_registres> carte_registres = [] {
  std::array<genre_registre, nb_registres> carte{};
  for (unsigned r :
       {VOIES_ACTIVES, DIFFERENTIEL, DECLENCHEMENT, HYSTERESIS, CONTROLE, CHARGEMENT, REPETITION})
    carte[r] = genre_registre::ordinaire;
  const auto marquer = [&carte](champ c, genre_registre g) {
    for (unsigned r = c.premier; r <= c.dernier(); ++r) carte[r] = g;
  };
  for (champ c : {CALIBRES, PERIODE, NB_POINTS, NB_POINTS_S1, NB_POINTS_S2, PERIODE_S1, PERIODE_S2,
                  SEUIL, PRETRIGGER, FENETRE_DEBUT, FENETRE_FIN, VALEUR_S1, VALEUR_S2})
    marquer(c, genre_registre::ordinaire);
  for (unsigned k = 0; k < nb_voies_unite; ++k)
    marquer(resultat_direct(k), genre_registre::lecture_seule);
  return carte;
}();

}  // namespace sp5_simule
