/*
 * Simulates an acquisition card in memory: input voltages come from the configured sources or from
 * output 1, and become codes at instants counted in ticks. A Preparer call checks and stores its
 * request, and AcquerirTable or EmettreSorties then acts on it, so the order counts: without a
 * valid preparation an acquisition gives zero frames and an emission plays nothing. Output 1 joins
 * the two sides, since an input wired to it sees the frame code, the playing table or the held
 * level. A refused request raises no error towards the caller, and its journal line is still
 * written.
 */
#include "carte.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "convertisseur.h"
#include "signaux.h"
#include "trace.h"

namespace simulation_pci {

using simulation::ligne_journal;

namespace {

constexpr double secondes(tics t) { return static_cast<double>(t) * simulation::secondes_par_tic; }

// a + b, saturated like the clock's products.
tics somme_saturee(tics a, tics b) {
  // The limit is tested by subtraction so that the test itself cannot overflow; b > 0 guards it,
  // since tics_max - b would overflow for a negative b.
  if (b > 0 && a > simulation::tics_max - b) return simulation::tics_max;
  return a + b;
}

// One byte refused here (8, or 10 and above) makes the whole preparation invalid, not just its own
// column.
bool entree_valide(unsigned char octet) { return octet < 8 || octet == SORTIE_1; }

}  // namespace

// The 0.0 for an unknown code doubles as the refusal that EcrireCalibreEA tests for.
double pleine_echelle_calibre(int code) {
  switch (code) {
    case 1:
      return 10.0;
    case 2:
      return 5.0;
    case 3:
      return 2.5;
    case 4:
      return 1.0;
    default:
      return 0.0;
  }
}

// Gives 5 ticks for one input, 50 for two and 75 for three; the lone input does not follow the
// per-input step.
tics periode_minimale(std::size_t nb_entrees) {
  if (nb_entrees == 0) return 0;
  if (nb_entrees == 1) return CONVERSION_UNE_VOIE;
  return static_cast<tics>(nb_entrees) * PAS_ENTRE_VOIES;
}

// The range is checked before rounding, so llround sees a finite value of at most 1e13 ticks. A
// tiny period can pass the first test and fail the last: 0.04 us is 0.4 tick and rounds to 0,
// while 0.06 us rounds to 1 and is taken.
bool periode_en_tics(double periode_us, tics& periode) {
  if (!std::isfinite(periode_us) || periode_us <= 0.0 || periode_us > PERIODE_MAX_US) return false;
  periode = std::llround(periode_us * static_cast<double>(TICS_PAR_MICROSECONDE));
  return periode >= 1;
}

carte::carte(const simulation::configuration& config)
    : config_(config), journal_(config.journal), horloge_(config.cadence) {
  etat_initial();
}

// Shared by the constructor and RenvoyerSysteme. The clock, the journal and the configuration are
// left alone, so time goes on across a reset.
void carte::etat_initial() {
  pleine_echelle_.fill(pleine_echelle_calibre(1));
  acces_rapide_.fill(false);
  differentiel_ = false;
  declenchement_ = {};
  preparation_ = {};
  emission_ = {};
  jouee_ = {};
  niveau_sortie1_ = 0.0;
  code_trame_actif_ = false;
  code_trame_ = 0;
}

void carte::ecrire(const ligne_journal& ligne) {
  if (journal_.actif()) journal_.ecrire(ligne);
}

// --- What the inputs see ---------------------------------------------------------

double carte::tension_sortie1(tics t) const {
  // The code of the frame in progress comes before any table or held level, because the
  // acquisition drives the output while it runs.
  if (code_trame_actif_) return simulation::tension_sortie(code_trame_);
  if (!jouee_.active) return niveau_sortie1_;
  const auto n = static_cast<tics>(jouee_.table.size()) - 1;
  // Point k lies at entry k + 1, entry 0 being skipped. With 3 points, a period of 100 and a start
  // at 1000, t = 1450 gives k = 4: a repeated table plays point 1 (entry 2), a single pass stays
  // on point 2 (entry 3). EmettreSorties refuses zero points, so n is at least 1 here.
  tics k = t > jouee_.debut ? (t - jouee_.debut) / jouee_.periode : 0;
  // Played once, the output stays on its last point.
  k = jouee_.repetee ? k % n : (k < n ? k : n - 1);
  return simulation::tension_sortie(jouee_.table[static_cast<std::size_t>(k) + 1]);
}

// Two times are needed: a configured signal is read from the start of the conversion, whereas
// output 1 follows the card's clock.
double carte::tension_entree(int e, tics relatif, tics absolu) const {
  const simulation::source& s = config_.entrees[static_cast<std::size_t>(e)];
  switch (simulation::sortie_reliee(s)) {
    case 1:
      return tension_sortie1(absolu);
    case 2:
      return 0.0;  // the card has no second output: nothing drives it
    default:
      return simulation::tension_source(s, secondes(relatif));
  }
}

double carte::tension_voie(int c, tics relatif, tics absolu) const {
  double v = tension_entree(c, relatif, absolu);
  if (differentiel_ && c < 4) v -= tension_entree(c + 4, relatif, absolu);
  return v;
}

// No programmed trigger means success at instant 0. A false result makes AcquerirTable deliver no
// frame and spend the full wait.
bool carte::instant_declenchement(tics periode, tics debut, tics& instant) const {
  instant = 0;
  if (!declenchement_.actif) return true;
  if (declenchement_.source == SOURCE_EXTERNE) {
    if (config_.externe_jamais) return false;
    const double t = config_.externe_apres / simulation::secondes_par_tic;
    // Written as a negated <= so that a NaN delay is refused too, before llround could receive it.
    if (!(t <= static_cast<double>(ATTENTE_MAX_DECLENCHEMENT))) return false;
    instant = std::llround(t);
    return true;
  }
  // A channel: watched once per period, from the conversion start, for a
  // crossing of the threshold in the programmed direction.
  const int c = declenchement_.source;
  const auto& s = config_.entrees[static_cast<std::size_t>(c)];
  const auto& paire = config_.entrees[static_cast<std::size_t>(c < 4 ? c + 4 : c)];
  const bool fixe = simulation::source_constante(s) &&
                    (!differentiel_ || c >= 4 || simulation::source_constante(paire));
  // Leaving here spares a scan of up to SCRUTATIONS_MAX looks that could find nothing.
  if (fixe) return false;  // a constant never crosses anything
  const double seuil = declenchement_.seuil;
  double avant = tension_voie(c, 0, debut);
  // Whichever limit comes first ends the scan: at a period of 25 ticks the 10 s wait ends after
  // 4,000,000 looks, but at 5 ticks the count runs out at 50,000,000 ticks, or 5 s. The signal
  // must first be strictly on the far side of the threshold, so one that starts exactly on it does
  // not fire at once.
  for (std::int64_t k = 1; k <= SCRUTATIONS_MAX; ++k) {
    const tics t = simulation::produit_sature(k, periode);
    if (t > ATTENTE_MAX_DECLENCHEMENT) break;
    const double v = tension_voie(c, t, somme_saturee(debut, t));
    const bool franchi =
        declenchement_.descendant ? (avant > seuil && v <= seuil) : (avant < seuil && v >= seuil);
    if (franchi) {
      instant = t;
      return true;
    }
    avant = v;
  }
  return false;
}

// --- The entry points --------------------------------------------------------------

int carte::SystemePresent() {
  const int r = config_.present ? 1 : 0;
  ecrire(ligne_journal("SystemePresent").resultat(r));
  return r;
}

void carte::RenvoyerSysteme() {
  etat_initial();
  ecrire(ligne_journal("RenvoyerSysteme"));
}

void carte::EcrireCalibreEA(int voie, int calibre) {
  const double f = pleine_echelle_calibre(calibre);
  // An unknown channel or range code leaves the former range in place.
  if (voie >= 0 && voie < 8 && f > 0.0) pleine_echelle_[static_cast<std::size_t>(voie)] = f;
  ecrire(ligne_journal("EcrireCalibreEA").entier(voie).entier(calibre));
}

void carte::ProgrammerEtatSysteme(int etat, int differentiel) {
  differentiel_ = differentiel != 0;
  ecrire(ligne_journal("ProgrammerEtatSysteme").entier(etat).entier(differentiel));
}

void carte::ProgrammerDeclenchement(int source, double seuil, int front) {
  // Any other source than an input or the external input means no trigger.
  declenchement_.actif = (source >= 0 && source < 8) || source == SOURCE_EXTERNE;
  declenchement_.source = source;
  declenchement_.seuil = seuil;
  declenchement_.descendant = front != 0;
  ecrire(ligne_journal("ProgrammerDeclenchement").entier(source).reel(seuil).entier(front));
}

void carte::PreparerAcquisition(int nb_trames, int mode, double periode_us,
                                const unsigned char* liste, int option) {
  std::vector<unsigned char> lus;
  const bool terminee = simulation::lire_liste_pci(liste, lus);
  ecrire(simulation::appel_liste_pci("PreparerAcquisition", nb_trames, mode, periode_us, liste,
                                     option));

  preparation_ = {};
  preparation_.faite = true;
  preparation_.nb_trames = nb_trames;
  // When the list is terminated its last byte is the end mark, which must go before the entries
  // are checked and counted as columns.
  if (terminee) lus.pop_back();
  preparation_.liste = lus;
  // The period is converted only if the list and count pass; otherwise it stays 0, which
  // AcquerirTable never uses because it refuses an invalid preparation. Zero frames is a valid
  // request.
  bool valide = terminee && nb_trames >= 0 && periode_en_tics(periode_us, preparation_.periode);
  for (unsigned char octet : preparation_.liste) valide = valide && entree_valide(octet);
  preparation_.valide = valide;
}

// The caller's table must hold 1 + frames * list length entries: frame f, column i is at f *
// largeur + 1 + i. Output columns are read and never written; input columns receive codes. Entry 0
// is not touched.
void carte::AcquerirTable(short* table, int* nb_trames) {
  // One preparation serves one acquisition.
  const preparation p = preparation_;
  preparation_ = {};
  const bool sortie = std::find(p.liste.begin(), p.liste.end(), SORTIE_1) != p.liste.end();
  ligne_journal ligne("AcquerirTable");
  if (!p.faite || !p.valide || table == nullptr) {
    if (nb_trames != nullptr) *nb_trames = 0;
    ecrire(ligne.resultat(0));
    return;
  }

  const auto largeur = p.liste.size();
  std::size_t nb_entrees = 0;
  for (unsigned char octet : p.liste) nb_entrees += octet != SORTIE_1 ? 1 : 0;
  // A period shorter than the frame's conversions is stretched to them.
  const tics periode = std::max(p.periode, periode_minimale(nb_entrees));
  const tics debut = horloge_.maintenant();
  const auto debut_reel = std::chrono::steady_clock::now();

  tics declenche = 0;
  std::int64_t trames = p.nb_trames;
  tics fin;
  // Decided before any frame code is applied, so a trigger on an input wired to output 1 watches
  // what the output was already doing.
  if (!instant_declenchement(periode, debut, declenche)) {
    trames = 0;
    fin = ATTENTE_MAX_DECLENCHEMENT;
  } else {
    if (config_.muette && nb_entrees > 0) {
      // Only whole frames are delivered: a muette_apres of 10 with 3 inputs per frame gives 3
      // frames.
      const auto livrables = static_cast<std::int64_t>(config_.muette_apres / nb_entrees);
      if (livrables < trames) trames = livrables;
    }
    fin = somme_saturee(declenche, simulation::produit_sature(trames, periode));
  }

  // An input alone (not wired to the output, not half of a differential
  // pair) depends on nothing but its signal: its column of the table is
  // written by blocks of frames (all columns of a block while it sits in
  // the cache), when no time of the acquisition saturates.
  std::array<bool, LONGUEUR_MAX_LISTE> par_colonne{};
  std::array<simulation::codeur_source, LONGUEUR_MAX_LISTE> codeurs{};
  std::array<tics, LONGUEUR_MAX_LISTE> decalages{};
  // An output column forces the frame loop even if each input is written by column, because its
  // codes must be journaled and the last one kept.
  bool reste_par_trame = sortie;
  const tics dernier_instant =
      trames > 0 ? somme_saturee(declenche, simulation::produit_sature(trames - 1, periode)) : 0;
  // The margin of one step per list entry lets the block code below use plain sums and products;
  // close to the limit, the frame loop with its saturated sums does the whole work.
  if (trames > 0 &&
      dernier_instant < simulation::tics_max - static_cast<tics>(largeur) * PAS_ENTRE_VOIES) {
    tics j = 0;
    for (std::size_t i = 0; i < largeur; ++i) {
      const int c = p.liste[i];
      if (c == SORTIE_1) continue;
      // Only inputs take a conversion step: for the list 0, 9, 3 the offsets are 0 for input 0 and
      // 25 ticks for input 3.
      decalages[i] = declenche + j * PAS_ENTRE_VOIES;
      ++j;
      const simulation::source& e = config_.entrees[static_cast<std::size_t>(c)];
      par_colonne[i] = simulation::sortie_reliee(e) == 0 && !(differentiel_ && c < 4);
      if (par_colonne[i]) {
        codeurs[i] = simulation::codeur_source(e, pleine_echelle_[static_cast<std::size_t>(c)]);
        codeurs[i].prevoir(static_cast<std::uint64_t>(trames));
      } else
        reste_par_trame = true;
    }
    constexpr std::int64_t bloc = 256;
    // 600 frames make blocks of 256, 256 and 88.
    for (std::int64_t f0 = 0; f0 < trames; f0 += bloc) {
      const std::int64_t n = std::min(bloc, trames - f0);
      for (std::size_t i = 0; i < largeur; ++i) {
        if (!par_colonne[i]) continue;
        // short and unsigned short may alias: the codes are 0..4095 either way.
        codeurs[i].codes_suivis(decalages[i] + f0 * periode, periode, static_cast<std::size_t>(n),
                                reinterpret_cast<std::uint16_t*>(
                                    table + static_cast<std::size_t>(f0) * largeur + 1 + i),
                                static_cast<std::ptrdiff_t>(largeur));
      }
    }
  } else {
    reste_par_trame = true;
  }

  int dernier_code = 0;
  for (std::int64_t f = 0; reste_par_trame && f < trames; ++f) {
    short* trame = table + static_cast<std::size_t>(f) * largeur + 1;
    // The frame's output code is on output 1 from the frame's start, so
    // its inputs see it.
    for (std::size_t i = 0; i < largeur; ++i) {
      // The output codes are taken in a first pass, so an input listed before the output still
      // sees the code of its own frame. If output 1 is listed twice, the later entry wins.
      if (p.liste[i] != SORTIE_1) continue;
      code_trame_actif_ = true;
      code_trame_ = dernier_code = trame[i];
      ligne.entier(trame[i]);
    }
    const tics t_trame = somme_saturee(declenche, simulation::produit_sature(f, periode));
    tics j = 0;
    for (std::size_t i = 0; i < largeur; ++i) {
      const int c = p.liste[i];
      if (c == SORTIE_1) continue;
      const tics t = somme_saturee(t_trame, j * PAS_ENTRE_VOIES);
      ++j;
      // The step j was already counted, so the columns written by blocks still hold their place in
      // the timing of the others.
      if (par_colonne[i]) continue;
      const double v = tension_voie(c, t, somme_saturee(debut, t));
      trame[i] = static_cast<short>(
          simulation::code_entree(v, pleine_echelle_[static_cast<std::size_t>(c)]));
    }
  }
  // Must be cleared before returning, or tension_sortie1 would stay on this code and ignore later
  // tables and levels.
  code_trame_actif_ = false;
  // With no frame delivered, output 1 keeps its level or goes on playing its table.
  if (sortie && trames > 0) {
    // The acquisition took output 1 over: it holds the last frame's code.
    jouee_.active = false;
    niveau_sortie1_ = simulation::tension_sortie(dernier_code);
  }

  if (horloge_.cadence() == simulation::rythme::reel) {
    // As long as the conversion lasts (a wait far beyond any use is cut
    // at a day, which no caller can tell from forever).
    const double duree = std::min(secondes(fin), 86400.0);
    // Sleeping until an instant measured from debut_reel means the time spent computing the table
    // counts as part of the conversion.
    std::this_thread::sleep_until(debut_reel +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(duree)));
  } else {
    horloge_.avancer_jusqu_a(somme_saturee(debut, fin));
  }
  // The cast loses nothing: trames starts from a non-negative int and can only be lowered.
  const int n = static_cast<int>(trames);
  if (nb_trames != nullptr) *nb_trames = n;
  ecrire(ligne.resultat(n));
}

void carte::PreparerEmission(int nb_points, int repetition, double periode_us,
                             const unsigned char* liste, int option) {
  std::vector<unsigned char> lus;
  const bool terminee = simulation::lire_liste_pci(liste, lus);
  ecrire(simulation::appel_liste_pci("PreparerEmission", nb_points, repetition, periode_us, liste,
                                     option));

  // Replaces the prepared request only; a table already playing goes on until EmettreSorties or
  // another call takes the output.
  emission_ = {};
  emission_.preparee = true;
  emission_.nb_points = nb_points < 0 ? 0 : nb_points;
  emission_.repetee = repetition != 0;
  // Looser than PreparerAcquisition: other bytes in the list are accepted as long as output 1 is
  // among them.
  const bool vers_sortie_1 = terminee && std::find(lus.begin(), lus.end(), SORTIE_1) != lus.end();
  emission_.valide = vers_sortie_1 && periode_en_tics(periode_us, emission_.periode);
}

void carte::EmettreSorties(short* table) {
  ligne_journal ligne("EmettreSorties");
  if (!emission_.preparee || table == nullptr) {
    ecrire(ligne);
    return;
  }
  // The table prepared: entry 0, then one code per point.
  const std::size_t n = static_cast<std::size_t>(emission_.nb_points) + 1;
  ligne.entiers(table, n);
  ecrire(ligne);
  // The preparation is not consumed, so the same one can serve several calls. A refused one leaves
  // the output as it was.
  if (!emission_.valide || emission_.nb_points == 0) return;
  std::vector<std::int16_t> copie;
  try {
    // The copy lets the caller reuse its buffer while the table plays. It is made aside, so a
    // failed allocation leaves the current table intact.
    copie.assign(table, table + n);
  } catch (const std::bad_alloc&) {
    return;  // a table the card cannot hold is not played
  }
  jouee_.table = std::move(copie);
  jouee_.active = true;
  jouee_.debut = horloge_.maintenant();
  jouee_.periode = emission_.periode;
  jouee_.repetee = emission_.repetee;
}

void carte::EcrireSA_Entier(int sortie, int code) {
  // A direct write stops a playing table, which would otherwise hide the new level; other output
  // numbers are only journaled.
  if (sortie == 1) {
    jouee_.active = false;
    niveau_sortie1_ = simulation::tension_sortie(code);
  }
  ecrire(ligne_journal("EcrireSA_Entier").entier(sortie).entier(code));
}

int carte::LireEA_Entier(unsigned char voie, int mode) {
  int code = simulation::code_milieu;
  if (voie < 8) {
    const tics t = horloge_.maintenant();
    // The clock time serves as both times, so a configured signal is read at its present point and
    // not from its start as in an acquisition. A channel above 7 returns the mid-scale code.
    code = simulation::code_entree(tension_voie(voie, t, t), pleine_echelle_[voie]);
  }
  ecrire(ligne_journal("LireEA_Entier").entier(voie).entier(mode).resultat(code));
  return code;
}

void carte::ProgrammerAccesRapide(int actif, int voie, int mode) {
  // The flag is kept for acces_rapide to report; the conversions do not consult it.
  if (voie >= 0 && voie < 8) acces_rapide_[static_cast<std::size_t>(voie)] = actif != 0;
  ecrire(ligne_journal("ProgrammerAccesRapide").entier(actif).entier(voie).entier(mode));
}

}  // namespace simulation_pci
