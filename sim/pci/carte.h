// The simulated Sysam PCI card: what its twelve library entry points do,
// with the journal line each writes. The library (sysampci.cpp) holds one
// card under a lock; tests build their own with the configuration they want.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "configuration.h"
#include "horloge.h"
#include "journal.h"

namespace simulation_pci {

using simulation::tics;

// Channel lists: bytes 0..7 are inputs, 9 is output 1, 255 ends the list;
// the card reads at most this many bytes of a list.
constexpr unsigned char SORTIE_1 = 9;
constexpr unsigned char FIN_LISTE = 255;
constexpr int LONGUEUR_MAX_LISTE = 10;
// Trigger source standing for the external input.
constexpr int SOURCE_EXTERNE = 70;

constexpr tics TICS_PAR_MICROSECONDE = 10;
// Conversion step between the inputs of one frame: 2.5 us.
constexpr tics PAS_ENTRE_VOIES = 25;
// Conversion of a lone input: 0.5 us.
constexpr tics CONVERSION_UNE_VOIE = 5;
// Periods the card's timers take, in microseconds (whole tenths of a microsecond).
constexpr double PERIODE_MAX_US = 1e12;
// How long AcquerirTable waits for a trigger before it gives up with no
// frame: 10 s of signal time, and at most this many looks at a channel.
constexpr tics ATTENTE_MAX_DECLENCHEMENT = 100'000'000;
constexpr std::int64_t SCRUTATIONS_MAX = 10'000'000;

// The shortest frame period for `nb_entrees` inputs per frame: a frame
// starts only once the previous one's conversions are over (0.5 us for one
// input, 2.5 us per input otherwise; none without an input).
tics periode_minimale(std::size_t nb_entrees);

// Full scale of range codes 1..4; 0 for any other code.
double pleine_echelle_calibre(int code);
// A period in microseconds as a whole number of ticks; false when the card
// cannot take it (not finite, below 0.1 us once rounded, above PERIODE_MAX_US).
bool periode_en_tics(double periode_us, tics& periode);

class carte {
 public:
  explicit carte(const simulation::configuration& config);

  int SystemePresent();
  void RenvoyerSysteme();
  void EcrireCalibreEA(int voie, int calibre);
  void ProgrammerEtatSysteme(int etat, int differentiel);
  void ProgrammerDeclenchement(int source, double seuil, int front);
  void PreparerAcquisition(int nb_trames, int mode, double periode_us, const unsigned char* liste,
                           int option);
  void AcquerirTable(short* table, int* nb_trames);
  void PreparerEmission(int nb_points, int repetition, double periode_us,
                        const unsigned char* liste, int option);
  void EmettreSorties(short* table);
  void EcrireSA_Entier(int sortie, int code);
  int LireEA_Entier(unsigned char voie, int mode);
  void ProgrammerAccesRapide(int actif, int voie, int mode);

  // What a test may look at.
  const simulation::horloge& horloge_carte() const { return horloge_; }
  double tension_sortie1_maintenant() const { return tension_sortie1(horloge_.maintenant()); }
  bool differentiel() const { return differentiel_; }
  double pleine_echelle(int voie) const {
    return voie >= 0 && voie < 8 ? pleine_echelle_[static_cast<std::size_t>(voie)] : 0.0;
  }
  bool acces_rapide(int voie) const {
    return voie >= 0 && voie < 8 && acces_rapide_[static_cast<std::size_t>(voie)];
  }

 private:
  struct declenchement {
    bool actif = false;
    int source = 0;
    double seuil = 0.0;
    bool descendant = false;
  };
  struct preparation {
    bool faite = false;   // a PreparerAcquisition waits for its AcquerirTable
    bool valide = false;  // list, period and count the card can do
    int nb_trames = 0;
    tics periode = 0;
    std::vector<unsigned char> liste;  // entries before the end byte
  };
  struct emission {
    bool preparee = false;
    int nb_points = 0;
    bool repetee = false;
    bool valide = false;  // output 1 in the list and a period the card takes
    tics periode = 0;
  };
  struct table_jouee {
    bool active = false;
    std::vector<std::int16_t> table;  // entry 0 first, as handed over
    tics debut = 0;
    tics periode = 1;
    bool repetee = false;
  };

  void etat_initial();
  // Voltage on output 1 at absolute time t.
  double tension_sortie1(tics t) const;
  // Voltage of input e (0..7) at `relatif` ticks after the conversion
  // started, `absolu` on the card's clock.
  double tension_entree(int e, tics relatif, tics absolu) const;
  // What channel c converts: the input, or in differential mode for 0..3
  // the difference with its pair c + 4.
  double tension_voie(int c, tics relatif, tics absolu) const;
  // Ticks after the conversion start at which the trigger fires; false
  // when it does not within the wait.
  bool instant_declenchement(tics periode, tics debut, tics& instant) const;
  void ecrire(const simulation::ligne_journal& ligne);

  simulation::configuration config_;
  simulation::journal journal_;
  simulation::horloge horloge_;

  std::array<double, 8> pleine_echelle_{};
  std::array<bool, 8> acces_rapide_{};
  bool differentiel_ = false;
  declenchement declenchement_;
  preparation preparation_;
  emission emission_;
  table_jouee jouee_;
  double niveau_sortie1_ = 0.0;  // volts, while no table plays
  // During an acquisition with output: the code of the frame in progress.
  bool code_trame_actif_ = false;
  int code_trame_ = 0;
};

}  // namespace simulation_pci
