// The SysamSP5 unit as the driver sees it through SP5.dll: the library's nine
// entry points and the unit's register map. A register number appears here
// and nowhere else; the other files name registers by these constants.
#ifndef SP5_REGISTRES_SP5_H
#define SP5_REGISTRES_SP5_H

#include <cstdint>

#include "point_entree.h"

namespace sp5 {

// ---- SP5.dll entry points (plain names, either calling convention) ------

using Present_t = unite::point_entree<int()>;
using Reset_t = unite::point_entree<void()>;
using LireRegistre_t = unite::point_entree<unsigned char(unsigned char registre)>;
using EcrireRegistre_t = unite::point_entree<void(unsigned char registre, unsigned char valeur)>;
using TailleTransfertFifo_t = unite::point_entree<void(int nb_mots)>;
using ViderFifo_t = unite::point_entree<void()>;
using LireFifo_t = unite::point_entree<int(unsigned short* tampon)>;
using EcrireFifo_t = unite::point_entree<void(unsigned short* tampon, int nb_mots)>;
using RecupereCalibration_t = unite::point_entree<void()>;

// ---- Register map ---------------------------------------------------------
// Every register holds 8 bits. A wider field lies in consecutive registers,
// least significant byte in the lowest-numbered one; the top register is
// masked to the field's width. Sizes and limits are derived from the widths
// declared here, never written again where they are used.

constexpr int BITS_REGISTRE = 8;

struct champ {
  uint8_t premier;  // lowest-numbered register of the field
  int largeur;      // width in bits

  constexpr int nb_registres() const { return (largeur + BITS_REGISTRE - 1) / BITS_REGISTRE; }
  constexpr uint8_t dernier() const { return static_cast<uint8_t>(premier + nb_registres() - 1); }
  // How many values the field holds, 2^largeur, and the largest of them.
  constexpr uint64_t nb_valeurs() const { return uint64_t{1} << largeur; }
  constexpr uint64_t maximum() const { return nb_valeurs() - 1; }
};

// Bits decalage .. decalage + largeur - 1 of a register or of a wider field.
struct sous_champ {
  int decalage;
  int largeur;

  constexpr uint64_t maximum() const { return (uint64_t{1} << largeur) - 1; }
  // The low `largeur` bits of valeur, in their place.
  constexpr uint64_t placer(uint64_t valeur) const { return (valeur & maximum()) << decalage; }
};

// Inputs
constexpr uint8_t VOIES_ACTIVES = 0;  // bit k: channel k enabled
constexpr champ CALIBRES{1, 24};      // 3 bits per channel: bits 3k..3k+2
constexpr int BITS_CALIBRE = 3;
constexpr sous_champ calibre(int voie) { return {BITS_CALIBRE * voie, BITS_CALIBRE}; }
constexpr champ PERIODE_ENTREE{4, 40};         // period = (code + 1) x 0.1 us
constexpr champ NB_POINTS_ENTREE{9, 24};       // points per channel, <= 262143
constexpr uint8_t VOIES_DIFFERENTIELLES = 12;  // bit k: channel k differential
constexpr int NB_PAIRES = 4;  // channel k < NB_PAIRES pairs with channel k + NB_PAIRES

// Outputs: point counts and period codes, one field per output
constexpr champ NB_POINTS_SORTIE[2] = {{13, 18}, {16, 18}};
constexpr champ PERIODE_SORTIE[2] = {{19, 40}, {24, 40}};  // (code + 1) x 0.2 us

// Trigger
constexpr uint8_t DECLENCHEMENT = 29;  // 0: no trigger
constexpr uint8_t DECL_EXTERNE = 1 << 0;
constexpr uint8_t DECL_INTERNE = 1 << 1;
constexpr uint8_t DECL_MONTANT = 1 << 2;
constexpr uint8_t DECL_PRETRIGGER_SOUPLE = 1 << 3;
constexpr sous_champ DECL_VOIE{4, 3};  // bits 4-6: trigger channel; bit 7 stays 0
constexpr champ SEUIL{30, 12};
constexpr champ PRETRIGGER{32, 18};
constexpr champ HYSTERESIS{35, 8};

// Control register, only ever changed by read-modify-write. Bits 3, 6 and 7
// belong to nobody here and are never changed.
constexpr uint8_t CONTROLE = 36;
constexpr uint8_t CONTROLE_CONVERSION = 1 << 0;
constexpr uint8_t CONTROLE_SORTIE1 = 1 << 1;
constexpr uint8_t CONTROLE_SORTIE2 = 1 << 2;
constexpr uint8_t CONTROLE_LECTURE_DIRECTE = 1 << 4;
constexpr uint8_t CONTROLE_VERROU_LECTURE = 1 << 5;
constexpr uint8_t CONTROLE_SORTIE[2] = {CONTROLE_SORTIE1, CONTROLE_SORTIE2};

// Loading an output waveform into the sample memory
constexpr uint8_t CHARGEMENT_SORTIE = 69;  // 1 while the words go through the FIFO
constexpr champ FENETRE_DEBUT{70, 18};     // first address filled
constexpr champ FENETRE_FIN{73, 18};       // last address filled (inclusive)

// Output repetition, read-modify-write
constexpr uint8_t REPETITION = 76;
constexpr uint8_t REPETITION_S1 = 1 << 0;
constexpr uint8_t REPETITION_S2 = 1 << 1;
constexpr uint8_t REPETITION_SORTIE[2] = {REPETITION_S1, REPETITION_S2};

// Direct reading: channel k's last word, low byte then high byte (read only)
constexpr uint8_t LECTURE_DIRECTE = 83;
constexpr uint8_t lecture_bas(int voie) { return static_cast<uint8_t>(LECTURE_DIRECTE + 2 * voie); }
constexpr uint8_t lecture_haut(int voie) {
  return static_cast<uint8_t>(LECTURE_DIRECTE + 2 * voie + 1);
}

// Direct output values
constexpr champ SORTIE_DIRECTE[2] = {{100, 12}, {102, 12}};

// ---- The unit's fixed sizes -----------------------------------------------

constexpr int NB_VOIES_UNITE = 8;
constexpr int MASQUE_VOIE = NB_VOIES_UNITE - 1;  // a channel number's bits
// Words of sample memory: as many as an 18-bit address reaches.
constexpr int32_t TAILLE_MEMOIRE = static_cast<int32_t>(FENETRE_DEBUT.nb_valeurs());
constexpr int32_t MAX_ECHANTILLONS = TAILLE_MEMOIRE - 1;  // inputs + both waveforms
constexpr int32_t MAX_POINTS_SORTIE = 131071;
constexpr int TAILLE_FIFO = 256;  // words per transfer, at most
constexpr int BITS_CODE = 12;     // sample and output codes
constexpr int DECALAGE_CODE = 4;  // sample code = word >> 4
constexpr int CODE_MILIEU = 1 << (BITS_CODE - 1);

// The widths above, as the sizes and codes ask of them.
static_assert((NB_VOIES_UNITE & MASQUE_VOIE) == 0, "a channel number is a whole number of bits");
static_assert(DECL_VOIE.maximum() == MASQUE_VOIE && 2 * NB_PAIRES == NB_VOIES_UNITE);
static_assert(CALIBRES.largeur == NB_VOIES_UNITE * BITS_CALIBRE);
static_assert(FENETRE_FIN.largeur == FENETRE_DEBUT.largeur &&
              NB_POINTS_SORTIE[0].largeur == FENETRE_DEBUT.largeur);
static_assert(SEUIL.largeur == BITS_CODE && SORTIE_DIRECTE[0].largeur == BITS_CODE &&
              DECALAGE_CODE + BITS_CODE == 2 * BITS_REGISTRE);
static_assert(NB_POINTS_ENTREE.maximum() >= static_cast<uint64_t>(MAX_ECHANTILLONS));

}  // namespace sp5

#endif
