// The trace a recording library writes in front of a unit's vendor library,
// and that a simulated unit replays (key `rejouer`). Text, one call a line:
//
//   enregistreur SP5 1                      the unit and the format's version, first line
//   chargement SP5_constructeur.dll 4711    each load of the recorder (process number)
//   erreur ...                              what the recorder could not do
//   T D F APPEL [-> RESULTATS]              one call
//
// T: microseconds from the recorder's load to the call (monotonic clock);
// D: microseconds the call took; F: `p` for the thread that made the first
// call after the load, `a` for any other (the SP5 acquisition thread).
// APPEL is the entry point and its arguments in the journal's formats;
// RESULTATS are integers. A run of reads of an empty FIFO is one line
// `LireFifo -> R xN`. Lines starting with '#' are comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"

namespace simulation {

constexpr int version_trace = 1;
// The first line of a trace of `unite` ("SP5" or "SYSAMPCI").
std::string ligne_version(std::string_view unite);

// Bounds the reader holds a trace to: a longer line or file is refused.
constexpr std::size_t longueur_max_ligne_trace = 16u << 20;
constexpr std::int64_t temps_max_trace_us = 1'000'000'000'000'000;  // some 31 years

// What LireFifo can put in the caller's buffer: the driver hands 256 words.
constexpr int mots_max_fifo = 256;

// One line of a call, as the recorder writes it.
std::string ligne_appel(std::int64_t temps_us, std::int64_t duree_us, char fil,
                        const ligne_journal& appel);

// A channel list read the way the card reads one: byte by byte up to the end
// byte 255, never more than 10 bytes. `lus` gets every byte read; true when
// the end byte was found.
bool lire_liste_pci(const unsigned char* liste, std::vector<unsigned char>& lus);

// The journal line of PreparerAcquisition or PreparerEmission (`nom`): two
// integers, the period, the list as the card reads it, the option.
ligne_journal appel_liste_pci(const char* nom, int n, int m, double periode_us,
                              const unsigned char* liste, int option);

// What the PCI recorder (and a replay, to compare) reads of the caller's
// tables: the layout the last PreparerAcquisition and PreparerEmission gave,
// which is how the driver sized the tables it passes.
struct suivi_pci {
  bool acquisition_preparee = false;
  int nb_trames = 0;
  std::vector<unsigned char> liste;  // bytes before the end byte, when there was one
  bool emission_preparee = false;
  int nb_points = 0;  // negative counts taken as 0

  void preparer_acquisition(int nb_trames_, const unsigned char* liste_);
  void preparer_emission(int nb_points_);
  // Entries per frame (bytes before 255), 0 when the layout is unknown.
  std::size_t largeur() const;
  // Output codes (list byte 9) of every prepared frame, frame by frame.
  std::vector<short> sorties(const short* table) const;
  // Entries 1.. an AcquerirTable that answered `nb_trames_acquises` filled.
  std::size_t entrees_remplies(long long nb_trames_acquises) const;
  // Entries of the output table EmettreSorties is handed (entry 0 included).
  std::size_t entrees_emission() const {
    return emission_preparee ? static_cast<std::size_t>(nb_points) + 1 : 0;
  }
};

// A trace read back.
struct appel_trace {
  std::size_t ligne = 0;    // line number in the file, from 1
  std::size_t section = 0;  // loads of the recorder before it, from 1
  std::int64_t temps_us = 0;
  std::int64_t duree_us = 0;
  char fil = 'p';
  std::string appel;  // entry point and arguments, as the journal writes them
  std::string nom;    // the entry point
  std::vector<std::int32_t> resultats;
  std::int64_t repetitions = 0;  // a run "-> R xN": N; otherwise 0
};

struct trace {
  std::vector<appel_trace> appels;
};

// Reads the trace at `chemin` of the unit `unite` whose entry points are
// `noms`. On refusal returns false and puts the reason in `raison` (one
// line, in French): a file that cannot be read, another unit or version, a
// line cut before its end, a line that does not read as a call.
bool lire_trace(const std::string& chemin, std::string_view unite,
                const std::vector<std::string_view>& noms, trace& sortie, std::string& raison);
// The same from the text itself (`nom` names it in the reason).
bool lire_trace_texte(std::string_view texte, std::string_view unite,
                      const std::vector<std::string_view>& noms, trace& sortie,
                      std::string& raison);

// The entry points of each unit, in the vendor's order.
const std::vector<std::string_view>& points_entree_sp5();
const std::vector<std::string_view>& points_entree_pci();

}  // namespace simulation
