// The SP5 unit's registers as the simulated unit understands them. Every
// register is 8 bits; a wider field spreads over consecutive registers, least
// significant byte first.
#pragma once

#include <cstdint>

namespace sp5_simule {

enum registre : unsigned {
    VOIES_ACTIVES = 0,         // bit k: channel k converted
    CALIBRES = 1,              // 1..3: 24 bits, channel k's range code in bits 3k..3k+2
    PERIODE = 4,               // 4..8: 40-bit code P, period (P + 1) x 0.1 us
    NB_POINTS = 9,             // 9..11: 24-bit frame count
    DIFFERENTIEL = 12,         // bit k (k < 4): channel k reads e_k - e_{k+4}
    NB_POINTS_S1 = 13,         // 13..15: 18 bits
    NB_POINTS_S2 = 16,         // 16..18: 18 bits
    PERIODE_S1 = 19,           // 19..23: 40-bit code, period (code + 1) x 0.2 us
    PERIODE_S2 = 24,           // 24..28
    DECLENCHEMENT = 29,        // trigger mode, bits below
    SEUIL = 30,                // 30..31: 12-bit threshold code
    PRETRIGGER = 32,           // 32..34: 18-bit frame count
    HYSTERESIS = 35,           // 8 bits, in codes
    CONTROLE = 36,             // run bits, below
    CHARGEMENT = 69,           // bit 0: FIFO writes go into the load window
    FENETRE_DEBUT = 70,        // 70..72: 18-bit first address
    FENETRE_FIN = 73,          // 73..75: 18-bit last address (inclusive)
    REPETITION = 76,           // bit 0: output 1 repeats, bit 1: output 2
    LECTURE_DIRECTE = 83,      // 83 + 2k (low), 84 + 2k (high): channel k's word; read only
    LECTURE_DIRECTE_FIN = 98,
    VALEUR_S1 = 100,           // 100..101: 12-bit direct code of output 1
    VALEUR_S2 = 102,           // 102..103: output 2
};

// Register 29.
constexpr std::uint8_t DECL_EXTERNE = 1u << 0;
constexpr std::uint8_t DECL_INTERNE = 1u << 1;
constexpr std::uint8_t DECL_MONTANT = 1u << 2;
constexpr std::uint8_t DECL_SOUPLE = 1u << 3;
constexpr unsigned DECL_VOIE_DECALAGE = 4;
constexpr unsigned DECL_VOIE_MASQUE = 7;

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

constexpr unsigned nb_registres = 256;
constexpr std::uint32_t taille_memoire = 262144;  // words, 18-bit addresses
constexpr std::uint32_t masque_adresse = taille_memoire - 1;
constexpr int taille_fifo_max = 256;

// Full scale of each 3-bit range code; code 3 is a range of full scale 0
// and code 7 is no range at all: both read mid-scale (code 2048).
constexpr double pleines_echelles[8] = {10, 2, 0.2, 0, 5, 1, 0.1, 0};

}  // namespace sp5_simule
