#include "unite.h"

#include <algorithm>
#include <cmath>

#include "convertisseur.h"
#include "signaux.h"

namespace sp5_simule {

namespace {

using simulation::quotient;
using simulation::rythme;

// Frames the trigger examines in one call at most, so that a trigger far
// away (or never) costs each LireFifo a bounded time.
constexpr std::int64_t trames_examinees_par_appel = std::int64_t{1} << 20;

std::uint16_t mot_echantillon(int code) {
  return static_cast<std::uint16_t>(code << decalage_code);
}

}  // namespace

unite::unite(const simulation::configuration& config) : config_(config), horloge_(config.cadence) {
  remettre_a_zero();
}

void unite::remettre_a_zero() {
  // The sample memory keeps its content, as the unit's RAM would.
  registres_.fill(0);
  taille_ = taille_fifo_max;
  horloge_.remettre_a_zero();
  origine_signaux_ = 0;
  pointeur_chargement_ = 0;
  fin_chargement_ = 0;
  chargement_ouvert_ = false;
  sorties_ = {};
  acq_ = {};
}

std::uint64_t unite::lire_champ(champ c) const {
  std::uint64_t v = 0;
  for (unsigned i = c.nb_octets(); i-- > 0;)
    v = (v << bits_registre) | registres_[(c.premier + i) % nb_registres];
  return v & c.masque();
}

void unite::ecrire_champ(champ c, std::uint64_t v) {
  v &= c.masque();
  for (unsigned i = 0; i < c.nb_octets(); ++i)
    registres_[(c.premier + i) % nb_registres] =
        static_cast<std::uint8_t>(v >> (bits_registre * i));
}

// --- signals --------------------------------------------------------------

double unite::tension_sortie(int numero, tics t) const {
  const sortie& s = sorties_[static_cast<std::size_t>(numero - 1)];
  if (s.en_marche && s.nb_points > 0 && t >= s.debut) {
    tics k = (t - s.debut) / s.periode;
    const bool joue = k < s.nb_points || s.repetition;
    if (joue) {
      k %= s.nb_points;
      const auto adresse =
          static_cast<std::uint32_t>((s.base + static_cast<std::uint64_t>(k)) & masque_adresse);
      return simulation::tension_sortie(memoire_.lire(adresse) & masque_code);
    }
    // A single pass is over: the output goes back to its direct value.
  }
  return simulation::tension_sortie(
      static_cast<int>(lire_champ(numero == 1 ? VALEUR_S1 : VALEUR_S2)));
}

double unite::tension_entree(int k, tics t) const {
  const simulation::source& s = config_.entrees[static_cast<std::size_t>(k)];
  if (const int n = simulation::sortie_reliee(s)) return tension_sortie(n, t);
  const double secondes = static_cast<double>(t - origine_signaux_) * simulation::secondes_par_tic;
  return simulation::tension_source(s, secondes);
}

int unite::code_voie(int c, bool differentiel, double pleine_echelle, tics t) const {
  double v = tension_entree(c, t);
  if (differentiel) v -= tension_entree(c + static_cast<int>(nb_paires), t);
  return simulation::code_entree(v, pleine_echelle);
}

std::uint16_t unite::mot_lecture_directe(int c, tics t) const {
  const bool differentiel = c < static_cast<int>(nb_paires) && (registres_[DIFFERENTIEL] >> c & 1);
  const auto code_calibre = calibre(static_cast<unsigned>(c)).extraire(lire_champ(CALIBRES));
  return mot_echantillon(code_voie(c, differentiel, pleines_echelles[code_calibre], t));
}

void unite::lecture_directe(int c, tics t) {
  ecrire_champ(resultat_direct(static_cast<unsigned>(c)), mot_lecture_directe(c, t));
}

// --- registers --------------------------------------------------------------

std::uint8_t unite::lire_registre(std::uint8_t r) {
  // Without the latch the result registers follow the input while the
  // conversion bit is set: reading a low byte converts the channel anew, and
  // the high byte read next belongs to that same word.
  const std::uint8_t ctrl = registres_[CONTROLE];
  constexpr unsigned octets_mot = resultat_direct(0).nb_octets();
  if (r >= LECTURE_DIRECTE && r <= LECTURE_DIRECTE_FIN && (r - LECTURE_DIRECTE) % octets_mot == 0 &&
      (ctrl & CTRL_LECTURE) && (ctrl & CTRL_CONVERSION) && !(ctrl & CTRL_VERROU))
    lecture_directe(static_cast<int>((r - LECTURE_DIRECTE) / octets_mot), maintenant());
  return registres_[r];
}

const char* unite::ecrire_registre(std::uint8_t r, std::uint8_t v) {
  const genre_registre genre = carte_registres[r];
  if (genre == genre_registre::lecture_seule)
    return "registre en lecture seule";  // the unit writes them
  const std::uint8_t avant = registres_[r];
  registres_[r] = v;
  // Stored all the same, as it always was: a read gives it back.
  if (genre == genre_registre::absent) return "registre inexistant";
  if (r == CHARGEMENT) {
    // Each select opens the window afresh at its first address.
    chargement_ouvert_ = (v & CHARGEMENT_ACTIF) != 0;
    if (chargement_ouvert_) {
      pointeur_chargement_ = static_cast<std::uint32_t>(lire_champ(FENETRE_DEBUT));
      fin_chargement_ = static_cast<std::uint32_t>(lire_champ(FENETRE_FIN));
    }
    return nullptr;
  }
  if (r != CONTROLE) return nullptr;

  const tics t = maintenant();
  const auto monte = [&](std::uint8_t bit) { return !(avant & bit) && (v & bit); };
  const auto descend = [&](std::uint8_t bit) { return (avant & bit) && !(v & bit); };
  // One write starts the conversion and the outputs at the same instant.
  if (monte(CTRL_SORTIE1)) demarrer_sortie(1, t);
  if (descend(CTRL_SORTIE1)) sorties_[0].en_marche = false;
  if (monte(CTRL_SORTIE2)) demarrer_sortie(2, t);
  if (descend(CTRL_SORTIE2)) sorties_[1].en_marche = false;
  if (monte(CTRL_CONVERSION)) {
    if (v & CTRL_LECTURE) {
      for (int c = 0; c < static_cast<int>(nb_voies_unite); ++c) lecture_directe(c, t);
    } else {
      demarrer_conversion(t);
    }
  }
  if (descend(CTRL_CONVERSION)) arreter_conversion(t);
  return nullptr;
}

void unite::demarrer_sortie(int numero, tics t) {
  sortie& s = sorties_[static_cast<std::size_t>(numero - 1)];
  s.en_marche = true;
  s.debut = t;
  s.nb_points = static_cast<std::uint32_t>(lire_champ(numero == 1 ? NB_POINTS_S1 : NB_POINTS_S2));
  s.periode = static_cast<tics>(lire_champ(numero == 1 ? PERIODE_S1 : PERIODE_S2) + 1) * 2;
  s.repetition = (registres_[REPETITION] & (numero == 1 ? REPET_SORTIE1 : REPET_SORTIE2)) != 0;
  // Output 1 sits at the bottom of the memory, output 2 at the top.
  s.base = numero == 1 ? 0 : (taille_memoire - s.nb_points) & masque_adresse;
}

// --- conversion -------------------------------------------------------------

void unite::demarrer_conversion(tics t) {
  acquisition a;
  a.existe = true;
  a.t0 = t;
  a.periode = static_cast<tics>(lire_champ(PERIODE) + 1);
  origine_signaux_ = t;

  const std::uint8_t actives = registres_[VOIES_ACTIVES];
  const unsigned diff = registres_[DIFFERENTIEL] & ((1u << nb_paires) - 1);
  const std::uint64_t codes = lire_champ(CALIBRES);
  for (unsigned c = 0; c < nb_voies_unite; ++c) {
    if (!(actives >> c & 1)) continue;
    if (c >= nb_paires && (diff >> (c - nb_paires) & 1)) continue;  // the second input of a pair
    const auto i = static_cast<std::size_t>(a.nb_voies++);
    a.voies[i] = static_cast<std::uint8_t>(c);
    a.differentiel[i] = c < nb_paires && (diff >> c & 1);
    a.pleine_echelle[i] = pleines_echelles[calibre(c).extraire(codes)];
  }
  const std::uint64_t nb_trames = lire_champ(NB_POINTS);
  a.total = nb_trames * static_cast<std::uint64_t>(a.nb_voies);
  if (config_.muette) a.total = std::min(a.total, config_.muette_apres);
  if (a.nb_voies > 0) a.trames_total = a.total / static_cast<std::uint64_t>(a.nb_voies);
  // Once per acquisition, so that a frame's time needs no division.
  a.trame_max = (simulation::tics_max - t) / a.periode;
  // Inputs go just above output 1's waveform, towards output 2's.
  a.adresse = static_cast<std::uint32_t>(lire_champ(NB_POINTS_S1));

  const std::uint8_t decl = registres_[DECLENCHEMENT];
  const auto pretrigger =
      static_cast<std::int64_t>(std::min<std::uint64_t>(lire_champ(PRETRIGGER), nb_trames));
  const bool souple = (decl & DECL_SOUPLE) != 0;
  if (decl & DECL_EXTERNE) {
    a.pretrigger = pretrigger;
    a.examinee = souple ? 0 : pretrigger;
    if (!config_.externe_jamais) {
      // The external input goes active S seconds after the start and stays so;
      // S is taken to the nearest tick, so that 1e-4 s is exactly 1000 ticks.
      const double s_tics = std::round(config_.externe_apres / simulation::secondes_par_tic);
      if (s_tics < 9e18) {
        const auto apres = static_cast<std::int64_t>(s_tics);
        a.trame_externe = apres / a.periode + (apres % a.periode != 0 ? 1 : 0);
      }
    }
  } else if (decl & DECL_INTERNE) {
    a.pretrigger = pretrigger;
    a.examinee = souple ? 0 : pretrigger;
    a.interne = true;
    a.montant = (decl & DECL_MONTANT) != 0;
    const unsigned voie = DECL_VOIE.extraire(decl);
    a.voie_trigger = static_cast<int>(voie);
    a.differentiel_trigger = voie < nb_paires && (diff >> voie & 1);
    a.pleine_echelle_trigger = pleines_echelles[calibre(voie).extraire(codes)];
    a.seuil = static_cast<int>(lire_champ(SEUIL));
    a.hysteresis = registres_[HYSTERESIS];
    // A constant trigger channel never crosses: no need to look frame by frame.
    const auto& e = config_.entrees;
    const bool fixe =
        simulation::source_constante(e[static_cast<std::size_t>(a.voie_trigger)]) &&
        (!a.differentiel_trigger || simulation::source_constante(e[voie + nb_paires]));
    if (fixe) a.examinee = jamais;
  } else {
    a.declenche = true;  // no trigger: frame 0 is the first stored
  }

  for (int i = 0; i < a.nb_voies; ++i) {
    const auto p = static_cast<std::size_t>(i);
    const simulation::source& e = config_.entrees[a.voies[p]];
    a.par_bloc[p] = !a.differentiel[p] && simulation::sortie_reliee(e) == 0;
    if (!a.par_bloc[p]) continue;
    a.codeurs[p] = simulation::codeur_source(e, a.pleine_echelle[p]);
    // In immediat the unit is read as fast as it goes: a long acquisition
    // builds each channel's table at once. In reel the tables come as the
    // channels reach them, so that no one LireFifo pays for them all.
    if (horloge_.cadence() == rythme::immediat) a.codeurs[p].prevoir(nb_trames);
  }
  a.constante = true;
  for (int i = 0; i < a.nb_voies; ++i) {
    const auto p = static_cast<std::size_t>(i);
    const int c = a.voies[p];
    a.constante =
        a.constante && simulation::source_constante(config_.entrees[static_cast<std::size_t>(c)]) &&
        (!a.differentiel[p] ||
         simulation::source_constante(config_.entrees[static_cast<std::size_t>(c) + nb_paires]));
  }
  acq_ = a;
  ++numero_acquisition_;
  if (acq_.constante && acq_.nb_voies > 0) {
    // One frame's codes, then the frame over and over: each code is a
    // signal's evaluation, and 264 of them were a measurable part of the CPU
    // of a slow acquisition (one transfer in a second).
    const auto voies = static_cast<std::size_t>(acq_.nb_voies);
    for (std::size_t p = 0; p < voies; ++p)
      acq_.motif[p] = mot_echantillon(
          code_voie(acq_.voies[p], acq_.differentiel[p], acq_.pleine_echelle[p], t));
    for (std::size_t i = voies; i < acq_.motif.size(); ++i) acq_.motif[i] = acq_.motif[i - voies];
  }
}

void unite::arreter_conversion(tics t) {
  if (!acq_.existe || acq_.arretee) return;
  // What was converted before the stop stays readable; nothing comes after.
  acq_.trame_arret =
      quotient((horloge_.cadence() == rythme::reel ? t : maintenant()) - acq_.t0, acq_.periode);
  acq_.arretee = true;
}

// t0 + trame x period, saturated at tics_max (a time that far is never
// reached), as produit_sature and a saturated sum give it.
tics unite::temps_trame(std::int64_t trame) const {
  if (trame <= 0) return acq_.t0;
  return trame > acq_.trame_max ? simulation::tics_max : acq_.t0 + trame * acq_.periode;
}

// Index of the last frame converted so far (-1: none), jamais: as many as asked for.
std::int64_t unite::derniere_trame_due(bool pour_vider) const {
  std::int64_t limite = jamais;
  if (horloge_.cadence() == rythme::reel) {
    const tics t = maintenant();
    limite = t < acq_.t0 ? -1 : quotient(t - acq_.t0, acq_.periode);
  } else if (pour_vider) {
    // In immediat mode the unit converts on demand: nothing waits in the FIFO.
    limite = -1;
  }
  if (acq_.arretee) limite = std::min(limite, acq_.trame_arret);
  return limite;
}

int unite::code_trigger(std::int64_t trame) const {
  return code_voie(acq_.voie_trigger, acq_.differentiel_trigger, acq_.pleine_echelle_trigger,
                   temps_trame(trame));
}

void unite::chercher_declenchement(std::int64_t limite) {
  acquisition& a = acq_;
  if (a.declenche || a.examinee == jamais || limite < a.examinee) return;
  std::int64_t trame = -1;
  if (!a.interne) {
    // A level that stays active: the first frame watched from its edge on.
    if (a.trame_externe == jamais) return;
    const std::int64_t t = std::max(a.trame_externe, a.examinee);
    if (t > limite) return;
    trame = t;
  } else {
    const std::int64_t fin = std::min(limite, a.examinee + trames_examinees_par_appel - 1);
    // A single input's codes come by blocks of frames, others one by one.
    const bool par_bloc =
        !a.differentiel_trigger &&
        simulation::sortie_reliee(config_.entrees[static_cast<std::size_t>(a.voie_trigger)]) == 0;
    const simulation::codeur_source codeur =
        par_bloc
            ? simulation::codeur_source(config_.entrees[static_cast<std::size_t>(a.voie_trigger)],
                                        a.pleine_echelle_trigger)
            : simulation::codeur_source();
    constexpr std::int64_t bloc = 256;
    std::uint16_t codes[bloc];
    for (std::int64_t g0 = a.examinee; g0 <= fin && trame < 0; g0 += bloc) {
      const std::int64_t n = std::min(bloc, fin - g0 + 1);
      tics relatif = 0;
      const bool exactes = par_bloc && trames_exactes(g0, g0 + n - 1, &relatif);
      if (exactes) codeur.codes(relatif, a.periode, static_cast<std::size_t>(n), codes);
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t g = g0 + i;
        const int code = exactes ? codes[i] : code_trigger(g);
        if (a.montant) {
          if (!a.arme)
            a.arme = code < a.seuil - a.hysteresis;
          else if (code >= a.seuil) {
            trame = g;
            break;
          }
        } else {
          if (!a.arme)
            a.arme = code > a.seuil + a.hysteresis;
          else if (code <= a.seuil) {
            trame = g;
            break;
          }
        }
      }
    }
    a.examinee = trame >= 0 ? trame + 1 : fin + 1;
    horloge_.avancer_jusqu_a(temps_trame(trame >= 0 ? trame : fin));
  }
  if (trame < 0) return;
  a.declenche = true;
  a.premiere = trame - std::min(a.pretrigger, trame);  // soft pretrigger: what there is
  horloge_.avancer_jusqu_a(temps_trame(trame));
}

std::uint64_t unite::mots_prets(std::int64_t limite) const {
  if (!acq_.declenche || limite < acq_.premiere || acq_.nb_voies == 0) return 0;
  if (limite == jamais) return acq_.total;
  const auto trames = static_cast<std::uint64_t>(limite - acq_.premiere) + 1;
  const auto nb = static_cast<std::uint64_t>(acq_.nb_voies);
  return trames > acq_.trames_total ? acq_.total : std::min(acq_.total, trames * nb);
}

bool unite::trames_exactes(std::int64_t premiere, std::int64_t derniere, tics* relatif) const {
  // temps_trame saturates past tics_max: such frames go one by one.
  if (premiere < 0 || derniere > acq_.trame_max) return false;
  *relatif = temps_trame(premiere) - origine_signaux_;
  return *relatif >= 0;
}

void unite::placer_livres(std::uint64_t livres) {
  acq_.livres = livres;
  const auto nb = static_cast<std::uint64_t>(std::max(acq_.nb_voies, 1));
  acq_.trame = static_cast<std::int64_t>(livres / nb);
  acq_.position = static_cast<std::uint32_t>(livres % nb);
}

void unite::produire(int n, std::uint16_t* mots) {
  const std::uint32_t position = acq_.position;
  if (acq_.constante) {
    copier_mots(mots, acq_.motif.data() + position, static_cast<std::size_t>(n));
    return;
  }
  const auto nb = static_cast<std::uint32_t>(acq_.nb_voies);
  const std::int64_t trame = acq_.trame + acq_.premiere;
  const std::int64_t derniere = trame + (position + static_cast<std::uint32_t>(n) - 1) / nb;
  tics relatif = 0;
  const bool exactes = n > 0 && trames_exactes(trame, derniere, &relatif);
  // Channel by channel: the words of position p are nb apart (all counts
  // below fit a transfer, so std::size_t holds them).
  const auto voies = static_cast<std::size_t>(nb), debut = static_cast<std::size_t>(position);
  const auto mots_n = static_cast<std::size_t>(n);
  for (std::size_t p = 0; p < voies; ++p) {
    // Its first word in mots, in this frame or the next one.
    const bool suivante = p < debut;
    const std::size_t premier = suivante ? p + voies - debut : p - debut;
    if (premier >= mots_n) continue;
    const std::size_t compte = (mots_n - 1 - premier) / voies + 1;
    const std::int64_t trame_p = trame + (suivante ? 1 : 0);
    if (exactes && acq_.par_bloc[p]) {
      acq_.codeurs[p].codes_suivis(relatif + (trame_p - trame) * acq_.periode, acq_.periode, compte,
                                   mots + premier, static_cast<std::ptrdiff_t>(voies),
                                   decalage_code);
      continue;
    }
    for (std::size_t k = 0; k < compte; ++k)
      mots[premier + k * voies] =
          mot_echantillon(code_voie(acq_.voies[p], acq_.differentiel[p], acq_.pleine_echelle[p],
                                    temps_trame(trame_p + static_cast<std::int64_t>(k))));
  }
}

// --- FIFO -------------------------------------------------------------------

void unite::taille_transfert(int nb_mots) { taille_ = std::clamp(nb_mots, 1, taille_fifo_max); }

void unite::vider_fifo() {
  if (!acq_.existe) return;
  const std::int64_t limite = derniere_trame_due(true);
  chercher_declenchement(limite);
  const std::uint64_t prets = mots_prets(limite);
  if (prets > acq_.livres) placer_livres(prets);
}

int unite::lire_fifo(std::uint16_t* tampon) {
  if (!tampon || !acq_.existe || acq_.livres >= acq_.total) return 0;
  std::uint64_t prets = acq_.total;
  // In immediat, once triggered and not stopped, every word is ready: what
  // the three calls below would find, at each of the thousands of calls of
  // a full memory read at once.
  if (horloge_.cadence() != rythme::immediat || !acq_.declenche || acq_.arretee) {
    const std::int64_t limite = derniere_trame_due(false);
    chercher_declenchement(limite);
    prets = mots_prets(limite);
  }
  if (prets <= acq_.livres) return 0;
  const std::uint64_t disponibles = prets - acq_.livres;
  // Whole transfers only, except the last words, after which none will come.
  const bool complet = prets == acq_.total || acq_.arretee;
  if (disponibles < static_cast<std::uint64_t>(taille_) && !complet) return 0;
  const int n =
      static_cast<int>(std::min<std::uint64_t>(disponibles, static_cast<std::uint64_t>(taille_)));

  produire(n, tampon);
  // The samples also land in the sample memory, wrapping at its top.
  if (acq_.constante)
    memoire_.devoir(numero_acquisition_, acq_.adresse, acq_.livres, static_cast<std::uint32_t>(n),
                    acq_.motif.data(), acq_.nb_voies);
  else
    memoire_.copier(static_cast<std::uint32_t>((acq_.adresse + acq_.livres) & masque_adresse),
                    tampon, static_cast<std::uint32_t>(n));
  acq_.livres += static_cast<std::uint64_t>(n);
  // n <= 256 and nb_voies <= 8: the position moves in 32 bits (one
  // channel, the common case, without a division).
  const auto nb = static_cast<std::uint32_t>(acq_.nb_voies);
  if (nb == 1) {
    acq_.trame += n;
  } else {
    const std::uint32_t suite = acq_.position + static_cast<std::uint32_t>(n);
    acq_.trame += suite / nb;
    acq_.position = suite % nb;
  }
  if (horloge_.cadence() == rythme::immediat) {
    // The frame of the last word delivered.
    const std::int64_t derniere = acq_.trame - (acq_.position == 0 ? 1 : 0);
    horloge_.avancer_jusqu_a(temps_trame(acq_.premiere + derniere));
  }
  return n;
}

void unite::ecrire_fifo(const std::uint16_t* tampon, int nb_mots) {
  // Outside a load the words have nowhere to go.
  if (!tampon || !chargement_ouvert_ || !(registres_[CHARGEMENT] & CHARGEMENT_ACTIF)) return;
  for (int i = 0; i < nb_mots; ++i) {
    if (pointeur_chargement_ > fin_chargement_) return;  // past the window's end: dropped
    memoire_.ecrire(pointeur_chargement_++, tampon[i]);
  }
}

}  // namespace sp5_simule
