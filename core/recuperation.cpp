// Retrieval of the last acquisition: CanEntrees, CanTemps, CanPaquet.
//
// The shape read is the one the buffers were allocated with (voies_donnees
// positions per frame, room for trames_donnees frames), never the current
// configuration, so a reconfiguration after an acquisition cannot make a
// reply read past the buffers. During a background acquisition only the
// frames the thread has published through nb_points_acquis are read.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <new>

#include "commandes.h"
#include "lecteurs.h"

std::unique_ptr<double[]> allouer_reponse_par_defaut(std::size_t nb) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[nb]);
}

allocateur_reponse_t allocateur_reponse = allouer_reponse_par_defaut;

namespace {

int repondre_texte(const char* texte) {
  ecrire_message(can_etat, texte);
  return MLPutString(lien_courant, can_etat.message);
}

// Builds the lignes x colonnes matrix with `remplir(matrice)` and sends it
// at depth 2. When the temporary array cannot be had, or its size cannot be
// expressed, the reply is a text and nothing is written.
template <class Remplir>
int repondre_matrice(int64_t lignes, int64_t colonnes, Remplir remplir) {
  const int64_t total = lignes * colonnes;  // both are below 2^32: no overflow
  if (lignes > LONG_MAX || colonnes > LONG_MAX ||
      static_cast<uint64_t>(total) > SIZE_MAX / sizeof(double)) {
    return repondre_texte(TEXTE_MEMOIRE_REPONSE);
  }
  const long dimensions[2] = {static_cast<long>(lignes), static_cast<long>(colonnes)};
  if (total == 0) {
    static const double aucun = 0.0;
    return MLPutRealArray(lien_courant, &aucun, dimensions, nullptr, 2);
  }
  std::unique_ptr<double[]> matrice = allocateur_reponse(static_cast<std::size_t>(total));
  if (!matrice) return repondre_texte(TEXTE_MEMOIRE_REPONSE);
  remplir(matrice.get());
  return MLPutRealArray(lien_courant, matrice.get(), dimensions, nullptr, 2);
}

// Copies frames [premiere, premiere + colonnes) of a frame-major buffer of
// `voies` positions into rows [ligne0, ligne0 + voies) of a channel-major
// matrix of `colonnes` columns.
void transposer(const double* tampon, int64_t voies, int64_t premiere, int64_t colonnes,
                double* matrice, int64_t ligne0) {
  for (int64_t j = 0; j < voies; ++j) {
    double* ligne = matrice + (ligne0 + j) * colonnes;
    for (int64_t c = 0; c < colonnes; ++c) ligne[c] = tampon[(premiere + c) * voies + j];
  }
}

int64_t positif(int64_t v) { return v < 0 ? 0 : v; }

// The frames CanEntrees and CanTemps may read: those the last acquisition
// obtained, bounded by the room of the buffers; while an acquisition runs,
// only the complete ones. nb_points is not read then: the thread sets it
// when it ends.
int64_t trames_completes(const etat_can& etat) {
  int64_t trames = positif(etat.trames_donnees);
  if (acquisition_en_cours(etat)) {
    trames = std::min<int64_t>(trames, etat.nb_points_acquis.load(std::memory_order_acquire));
  } else {
    trames = std::min<int64_t>(trames, etat.nb_points);
  }
  return positif(trames);
}

int repondre_tampon(const double* tampon) {
  const etat_can& etat = can_etat;
  if (tampon == nullptr) return repondre_texte(TEXTE_AUCUNE_ACQUISITION);
  const int64_t voies = positif(etat.voies_donnees);
  const int64_t trames = trames_completes(etat);
  return repondre_matrice(
      voies, trames, [&](double* matrice) { transposer(tampon, voies, 0, trames, matrice, 0); });
}

}  // namespace

int can_entrees() { return repondre_tampon(can_etat.tensions.get()); }

int can_temps() { return repondre_tampon(can_etat.temps.get()); }

int can_paquet(int p) {
  const etat_can& etat = can_etat;
  const double* tensions = etat.tensions.get();
  const double* temps = etat.temps.get();
  if (tensions == nullptr || temps == nullptr) return MLPutInteger(lien_courant, 0);
  const int64_t premiere = p < 1 ? 1 : p;
  // Read once: the frames below it are complete and stay so.
  const int64_t n = std::min<int64_t>(etat.nb_points_acquis.load(std::memory_order_acquire),
                                      positif(etat.trames_donnees));
  const int64_t colonnes = n - premiere + 1;
  if (colonnes <= 0) return MLPutInteger(lien_courant, 0);
  const int64_t voies = positif(etat.voies_donnees);
  return repondre_matrice(2 * voies, colonnes, [&](double* matrice) {
    transposer(temps, voies, premiere - 1, colonnes, matrice, 0);
    transposer(tensions, voies, premiere - 1, colonnes, matrice, voies);
  });
}
