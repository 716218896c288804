/*
 * Rebuilds, from the calls answered 1, the configuration an acquisition ran with, then derives its
 * channels and ranges, real period, frame count and trigger time. Configuration calls fill
 * courante_; a call that starts an acquisition copies it whole to derniere_, so settings sent
 * afterwards do not change how the last data are described. The derived values are computed on
 * demand from the stored arguments, by rules that differ between the SP5 and the other unit.
 */
#include "configuration_suivie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace console {
namespace {

std::optional<int64_t> entier(const expression& e) {
  return e.type == sorte::entier ? e.valeur_entiere() : std::nullopt;
}

// One element that is not an integer rejects the whole list, while an empty list gives an empty
// vector: no differential channel is a valid setting.
std::optional<std::vector<int64_t>> lire_entiers(const expression& e) {
  if (!e.est_appel("List")) return std::nullopt;
  std::vector<int64_t> v;
  for (const expression& x : e.arguments()) {
    auto n = x.valeur_entiere();
    if (x.type != sorte::entier || !n) return std::nullopt;
    v.push_back(*n);
  }
  return v;
}

std::optional<std::vector<double>> lire_reels(const expression& e) {
  if (!e.est_appel("List")) return std::nullopt;
  std::vector<double> v;
  // The driver reads integers in a list of reals as reals.
  for (const expression& x : e.arguments()) {
    if (x.type == sorte::reel)
      v.push_back(x.reel);
    else if (auto n = entier(x))
      v.push_back(static_cast<double>(*n));
    else
      return std::nullopt;
  }
  return v;
}

// The range each unit picks for the largest voltage expected.
double calibre_sp5(double m) {
  // A bound belongs to the larger range: 5 V expected picks 10, 4.9 picks 5.
  if (m >= 5) return 10;
  if (m >= 1) return 5;
  if (m >= 0.1) return 1;
  return 0.1;
}
double calibre_pci(double m) {
  if (m >= 5) return 10;
  if (m >= 2.5) return 5;
  if (m >= 1) return 2.5;
  return 1;
}

}  // namespace

std::string nombre_court(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%g", v);
  return t;
}

std::string voie_acquise::nom() const {
  std::string n = "entree " + std::to_string(numero);
  if (partenaire >= 0) n += "-" + std::to_string(partenaire);
  return n;
}

std::string voie_acquise::titre() const {
  return pleine_echelle > 0 ? nom() + " calibre " + nombre_court(pleine_echelle) + " V" : nom();
}

std::vector<voie_acquise> configuration::voies_acquises() const {
  std::vector<voie_acquise> v;
  if (!entrees) return v;
  if (sp5()) {
    // Ascending order, a differential channel's partner dropped, the i-th
    // maximum for the i-th channel kept.
    unsigned e = 0, d = 0;
    // The bit masks sort the channels and merge duplicates. With voies {4, 1, 0} and
    // differentielles {0}, e is 0x13 and d is 0x01: the rows are 0-4, then 1.
    for (int64_t c : voies)
      if (c >= 0 && c < 8) e |= 1u << c;
    for (int64_t c : differentielles)
      if (c >= 0 && c < 8) d |= 1u << c;
    for (int c = 0; c < 8; ++c) {
      if (!(e & (1u << c))) continue;
      if (c >= 4 && (d & (1u << (c - 4)))) continue;
      voie_acquise a;
      a.numero = c;
      if (c < 4 && (d & (1u << c))) a.partenaire = c + 4;
      v.push_back(a);
    }
  } else {
    // Here the order sent is kept, duplicates too, and a differential list that is not empty drops
    // channels 4 to 7, whatever it holds.
    const bool diff = !differentielles.empty();
    for (int64_t c : voies) {
      if (diff && c >= 4 && c <= 7) continue;
      voie_acquise a;
      a.numero = static_cast<int>(std::clamp<int64_t>(c, -1, 1 << 16));
      v.push_back(a);
    }
  }
  // Maxima go by row kept, not by channel number; a row without one stays at 0, so titre() names
  // no range.
  for (size_t i = 0; i < v.size() && i < maxima.size(); ++i)
    v[i].pleine_echelle = sp5() ? calibre_sp5(maxima[i]) : calibre_pci(maxima[i]);
  return v;
}

double configuration::periode_us() const {
  if (!echantillonnage) return 0;
  if (sp5()) {
    // Steps of 0.1 us, rounded down, with one step at least: 12.34 us gives 12.3, and 0.05 gives
    // 0.1.
    double p = std::floor(10.0 * temps_us) - 1;
    return (std::max(p, 0.0) + 1) / 10.0;
  }
  size_t n = voies_acquises().size();
  double minimum = n == 1 ? 0.5 : 2.5 * static_cast<double>(n);
  return std::max(temps_us, minimum);
}

int64_t trames_par_transfert_sp5(size_t nb_voies, double temps_us) {
  if (nb_voies == 0) return 1;
  const auto n = static_cast<int64_t>(nb_voies);
  double p = std::max(std::floor(10.0 * temps_us) - 1, 0.0);
  double periode = (p + 1) / 10.0;
  // Three channels at 100 us: 100 samples round down to 99, hence 33 frames. From 0.1 s the base
  // is 10 samples, and from 1 s a transfer is one frame.
  int64_t t = periode < 100000 ? 100 : 10;
  int64_t taille = t / n * n;
  if (periode >= 1000000 || taille == 0) taille = n;
  return taille / n;
}

int64_t points_max_sp5(size_t nb_voies) {
  return nb_voies == 0 ? 0 : memoire_sp5 / static_cast<int64_t>(nb_voies);
}

int64_t points_sp5(size_t nb_voies, double temps_us, int64_t nbpoints) {
  if (nb_voies == 0 || nbpoints <= 0) return 0;
  const int64_t f = trames_par_transfert_sp5(nb_voies, temps_us);
  // Eight channels at 100 us make transfers of 12 frames: 200 points become 192, and 10 become 0.
  // A request for 40000 exceeds the 32767 that fit and comes down to 32760.
  int64_t points = nbpoints / f * f;
  const int64_t limite = points_max_sp5(nb_voies);
  if (points > limite) points = limite / f * f;
  return points;
}

std::optional<int64_t> configuration::points_attendus() const {
  if (!entrees || !echantillonnage) return std::nullopt;
  if (sp5()) return points_sp5(voies_acquises().size(), temps_us, nbpoints);
  return nbpoints;
}

std::optional<double> configuration::instant_trigger() const {
  // Channel -1 means no trigger, which differs from a trigger without pretrigger, placed at 0 s.
  // On the SP5, 1000 pretrigger frames at 100 us give 0.1 s.
  if (!trigger || trigger->voie == -1) return std::nullopt;
  // The PCI card keeps no pretrigger.
  double frames =
      sp5() ? static_cast<double>(std::clamp<int64_t>(trigger->pretrigger & 0x3ffff, 0, 262143))
            : 0;
  return frames * periode_us() * 1e-6;
}

std::string configuration::resume() const {
  std::string s = unite.empty() ? std::string("CAN") : unite;
  size_t n = voies_acquises().size();
  s += ", " + std::to_string(n) + (n > 1 ? " entrees" : " entree");
  if (auto p = points_attendus()) s += ", " + std::to_string(*p) + " points";
  if (echantillonnage) s += " a " + nombre_court(periode_us()) + " us";
  return s;
}

void configuration_suivie::noter(const expression& appel, const std::string& reponse) {
  if (reponse != "1" || appel.type != sorte::fonction) return;
  const std::string nom = appel.nom_tete();
  const auto a = appel.arguments();
  if (nom == "iCanOuvrir" && a.size() == 1 && a[0].type == sorte::chaine) {
    courante_ = {};
    courante_.unite = a[0].texte;
    derniere_.reset();
    en_arriere_plan_ = false;
  } else if (nom == "iCanFermer") {
    // The data are gone unless a background acquisition still holds them.
    if (!en_arriere_plan_) derniere_.reset();
  } else if (nom == "iCanConfigEntrees" && a.size() == 3) {
    auto v = lire_entiers(a[0]);
    auto m = lire_reels(a[1]);
    auto d = lire_entiers(a[2]);
    // All three lists or none, so that maxima are never paired with the channels of another call.
    if (v && m && d) {
      courante_.entrees = true;
      courante_.voies = *v;
      courante_.maxima = *m;
      courante_.differentielles = *d;
    }
  } else if (nom == "iCanConfigEchantillon" && a.size() == 2 && a[0].type == sorte::reel) {
    if (auto n = entier(a[1])) {
      courante_.echantillonnage = true;
      courante_.temps_us = a[0].reel;
      courante_.nbpoints = *n;
    }
  } else if (nom == "iCanConfigTrigger" && a.size() == 7 && a[2].type == sorte::reel) {
    auto externe = entier(a[0]);
    auto voie = entier(a[1]);
    auto montant = entier(a[3]);
    auto pre = entier(a[4]);
    auto souple = entier(a[5]);
    if (externe && voie && montant && pre && souple) {
      declenchement t;
      t.externe = *externe != 0;
      t.voie = static_cast<int>(std::clamp<int64_t>(*voie, -1, 1 << 16));
      t.seuil = a[2].reel;
      // The low bit alone counts here, so 2 reads as false, whereas externe is true for any
      // non-zero value.
      t.montant = (*montant & 1) != 0;
      t.pretrigger = *pre;
      t.souple = (*souple & 1) != 0;
      courante_.trigger = t;
    }
  } else if (nom == "iCanAcquerir" || nom == "iCanAcquerirAvecSorties") {
    // Also answered 1, doing nothing, while a background acquisition still
    // runs; the console cannot tell, and takes the common case: the earlier
    // one has ended and this one ran.
    derniere_ = courante_;
    en_arriere_plan_ = false;
  } else if (nom == "iCanLancer" || nom == "iCanLancerAvecSorties") {
    derniere_ = courante_;
    // Stays set until acquisition_complete(), a foreground acquisition or a new iCanOuvrir; until
    // then iCanFermer keeps derniere_.
    en_arriere_plan_ = true;
  }
}

}  // namespace console
