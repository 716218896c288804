// What the console has sent and the driver accepted, so that it can name
// the channels of the last acquisition with their ranges, place its trigger
// and know how many frames a background acquisition will bring. The driver
// tells none of this; the console works it out from the calls answered 1,
// with the units' own rules (the range chosen from the largest voltage, the
// SP5's rounding of the point count to whole transfers).
#ifndef CONSOLE_CONFIGURATION_SUIVIE_H
#define CONSOLE_CONFIGURATION_SUIVIE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expression.h"

namespace console {

struct voie_acquise {
  int numero = 0;
  int partenaire = -1;        // SP5 differential: the second input; -1 when single-ended
  double pleine_echelle = 0;  // volts; 0 when unknown
  std::string nom() const;    // "entree 0", "entree 0-4"
  std::string titre() const;  // "entree 0 calibre 10 V"
};

struct declenchement {
  bool externe = false;
  int voie = -1;
  double seuil = 0;
  bool montant = true;
  int64_t pretrigger = 0;
  bool souple = false;
};

// The configuration an acquisition starts with.
struct configuration {
  std::string unite;  // "SysamSP5", "SysamPCI", empty: none opened
  bool entrees = false;
  std::vector<int64_t> voies, differentielles;
  std::vector<double> maxima;
  bool echantillonnage = false;
  double temps_us = 0;
  int64_t nbpoints = 0;
  std::optional<declenchement> trigger;  // none: no trigger configured

  bool sp5() const { return unite == "SysamSP5"; }
  // The rows of CanEntrees, in their order.
  std::vector<voie_acquise> voies_acquises() const;
  // The period the unit really uses, in microseconds.
  double periode_us() const;
  // The frames an acquisition brings (SP5: after the rounding to whole
  // transfers); none when the console cannot tell.
  std::optional<int64_t> points_attendus() const;
  // Seconds of the trigger from the first stored frame; none without one.
  std::optional<double> instant_trigger() const;
  // "SysamSP5, 2 entrees, 5000 points a 100 us"
  std::string resume() const;
};

class configuration_suivie {
 public:
  // After a call was answered: what it changes when its reply is 1.
  void noter(const expression& appel, const std::string& reponse);

  const configuration& courante() const { return courante_; }
  // The configuration of the last acquisition started, if any.
  const std::optional<configuration>& derniere() const { return derniere_; }
  // A background acquisition was started and has not been seen complete.
  bool en_arriere_plan() const { return en_arriere_plan_; }
  void acquisition_complete() { en_arriere_plan_ = false; }

 private:
  configuration courante_;
  std::optional<configuration> derniere_;
  bool en_arriere_plan_ = false;
};

// A quantity as the console's texts write it ("%g": 10, 2.5, 1e-06): volts,
// microseconds, seconds.
std::string nombre_court(double v);

// The SP5's memory, in samples: the input samples of an acquisition and
// the points its outputs play share it.
inline constexpr int64_t memoire_sp5 = 262143;

// The SP5's point count for n channels at a requested period and count.
int64_t points_sp5(size_t nb_voies, double temps_us, int64_t nbpoints);
// The frames of one SP5 transfer for n channels at a requested period: the
// count is kept a multiple of it.
int64_t trames_par_transfert_sp5(size_t nb_voies, double temps_us);
// The most points per channel the SP5's memory holds for n channels.
int64_t points_max_sp5(size_t nb_voies);

}  // namespace console

#endif
