// The simulated SP5 unit: registers, FIFO, sample memory, converter, trigger
// and the two outputs. One instance lives in SP5.dll; the entry points hold
// its lock and journal each call (sp5.cpp), so nothing here is thread-aware.
#pragma once

#include <array>
#include <cstdint>

#include "configuration.h"
#include "horloge.h"
#include "memoire.h"
#include "registres.h"
#include "signaux.h"

namespace sp5_simule {

using simulation::tics;

class unite {
 public:
  explicit unite(const simulation::configuration& config);

  const simulation::configuration& config() const { return config_; }

  void remettre_a_zero();
  std::uint8_t lire_registre(std::uint8_t r);
  // What the guest did wrong, for the journal (a register the unit does not
  // have, or a read-only one); nullptr when nothing.
  const char* ecrire_registre(std::uint8_t r, std::uint8_t v);
  void taille_transfert(int nb_mots);
  void vider_fifo();
  int lire_fifo(std::uint16_t* tampon);
  void ecrire_fifo(const std::uint16_t* tampon, int nb_mots);

  // For the tests' eyes only through the entry points; kept public for the benchmark.
  int taille_transfert() const { return taille_; }

 private:
  struct sortie {
    bool en_marche = false;
    tics debut = 0;  // unit time of point 0
    std::uint32_t nb_points = 0;
    tics periode = 2;  // ticks of 0.1 us
    bool repetition = false;
    std::uint32_t base = 0;  // memory address of point 0
  };

  static constexpr std::int64_t jamais = INT64_MAX;

  struct acquisition {
    bool existe = false;   // a conversion was started since the last reset
    bool arretee = false;  // bit 0 cleared: frames after trame_arret never come
    std::int64_t trame_arret = 0;
    tics t0 = 0;  // unit time of frame 0
    tics periode = 1;
    int nb_voies = 0;
    std::array<std::uint8_t, nb_voies_unite> voies{};  // physical channel at each position
    std::array<bool, nb_voies_unite> differentiel{};
    std::array<double, nb_voies_unite> pleine_echelle{};
    std::uint64_t total = 0;   // words this acquisition delivers (count x channels, or mute limit)
    std::uint64_t livres = 0;  // words delivered or dropped
    // Where livres stands, carried from call to call so that a LireFifo
    // divides nothing in 64 bits (a library call in the 32-bit build):
    // livres = trame x nb_voies + position.
    std::int64_t trame = 0;
    std::uint32_t position = 0;
    std::uint64_t trames_total = 0;  // total / nb_voies
    // The last frame whose time t0 + frame x period stays below tics_max.
    std::int64_t trame_max = INT64_MAX;
    std::uint32_t adresse = 0;  // memory address of word 0
    // trigger
    bool declenche = false;
    std::int64_t premiere = 0;  // first stored frame
    std::int64_t examinee = 0;  // next frame the trigger looks at
    std::int64_t pretrigger = 0;
    std::int64_t trame_externe = jamais;
    bool interne = false;
    bool arme = false;
    bool montant = false;
    int voie_trigger = 0;
    bool differentiel_trigger = false;
    double pleine_echelle_trigger = 0;
    int seuil = 0;
    int hysteresis = 0;
    // Each position's coder; par_bloc when the position is one input
    // (not a pair, not wired to an output), whose codes come by blocks.
    std::array<simulation::codeur_source, nb_voies_unite> codeurs{};
    std::array<bool, nb_voies_unite> par_bloc{};
    // constant inputs: every frame is the same, built once
    bool constante = false;
    std::array<std::uint16_t, taille_fifo_max + nb_voies_unite> motif{};
  };

  tics maintenant() const { return horloge_.maintenant(); }
  std::uint64_t lire_champ(champ c) const;
  void ecrire_champ(champ c, std::uint64_t v);
  double tension_sortie(int numero, tics t) const;
  double tension_entree(int k, tics t) const;
  int code_voie(int c, bool differentiel, double pleine_echelle, tics t) const;
  std::uint16_t mot_lecture_directe(int c, tics t) const;
  void lecture_directe(int c, tics t);

  void demarrer_conversion(tics t);
  void arreter_conversion(tics t);
  void demarrer_sortie(int numero, tics t);
  std::int64_t derniere_trame_due(bool pour_vider) const;
  void chercher_declenchement(std::int64_t limite);
  int code_trigger(std::int64_t trame) const;
  // Ticks of frames premiere..derniere after the signals' time 0, when none saturates.
  bool trames_exactes(std::int64_t premiere, std::int64_t derniere, tics* relatif) const;
  std::uint64_t mots_prets(std::int64_t limite) const;
  // livres and what follows it set afresh (a ViderFifo: a division).
  void placer_livres(std::uint64_t livres);
  // Not const: each channel's coder follows its run (its table of one
  // repetition). n words from the current position (acq_.trame, position).
  void produire(int n, std::uint16_t* mots);
  tics temps_trame(std::int64_t trame) const;

  simulation::configuration config_;
  simulation::horloge horloge_;
  std::array<std::uint8_t, nb_registres> registres_{};
  memoire_echantillons memoire_;
  // Counts the conversion starts, never reset: what the memory owes is
  // known by it.
  std::uint64_t numero_acquisition_ = 0;
  int taille_ = taille_fifo_max;
  tics origine_signaux_ = 0;  // time 0 of the input signals: the last conversion start
  // load window
  std::uint32_t pointeur_chargement_ = 0;
  std::uint32_t fin_chargement_ = 0;
  bool chargement_ouvert_ = false;
  std::array<sortie, 2> sorties_{};
  acquisition acq_{};
};

}  // namespace sp5_simule
