// Input channels and ranges, trigger, sampling period and point count.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "module_sp5.h"
#include "operations_sp5.h"

using namespace sp5;

namespace {

// The largest code whose full scale is strictly above the requested maximum;
// 0 when there is none (which for the unit's table means exactly 10 V).
int32_t calibre_pour(const etat_can& e, double maximum) {
  int32_t choisi = 0;
  for (int k = 0; k < e.nb_calibres && k < MAX_CALIBRES; ++k)
    if (e.calibres[k] > maximum) choisi = k;
  return choisi;
}

// A channel list is at most the unit's eight channels, each once, 0 to 7.
const char* defaut_liste(const int* voies, int nb, const char* trop_longue) {
  if (nb > NB_VOIES_UNITE) return trop_longue;
  unsigned vues = 0;
  for (int i = 0; i < nb; ++i) {
    if (voies[i] < 0 || voies[i] >= NB_VOIES_UNITE) return textes_sp5::NUMERO_VOIE;
    if (vues & (1u << voies[i])) return textes_sp5::VOIE_DEUX_FOIS;
    vues |= 1u << voies[i];
  }
  return nullptr;
}

}  // namespace

// ---- Inputs ------------------------------------------------------------------

int sp5_config_entrees(etat_can& e, const int* liste_voies, int nb_liste_voies,
                       const double* liste_max_tensions, int nb_max_tensions,
                       const int* liste_voies_differentielles, int nb_differentielles) {
  if (acquisition_en_cours(e)) return 1;
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  // Whatever argument is refused, no half-applied channel list stays usable.
  auto refus = [&e](const char* texte) {
    e.nb_voies = 0;
    return refuser(e, texte);
  };
  if (nb_liste_voies < 0) nb_liste_voies = 0;
  if (nb_max_tensions < 0) nb_max_tensions = 0;
  if (nb_differentielles < 0) nb_differentielles = 0;
  if (const char* d = defaut_liste(liste_voies, nb_liste_voies, textes_sp5::TROP_DE_VOIES))
    return refus(d);
  if (const char* d = defaut_liste(liste_voies_differentielles, nb_differentielles,
                                   textes_sp5::TROP_DE_DIFFERENTIELLES))
    return refus(d);

  acces_sp5 acces;
  e.nb_voies = nb_liste_voies;
  unsigned actives = 0;
  for (int i = 0; i < nb_liste_voies; ++i) {
    e.voies[i] = static_cast<int16_t>(liste_voies[i]);
    actives |= 1u << liste_voies[i];
  }
  acces.ecrire(VOIES_ACTIVES, static_cast<uint8_t>(actives));

  // Codes by position; a list longer than the channels is refused below, by
  // count, after its voltages have been checked.
  int32_t codes[MAX_VOIES] = {};
  for (int i = 0; i < nb_max_tensions; ++i) {
    if (std::isnan(liste_max_tensions[i])) return refus(textes_sp5::CALIBRE_INVALIDE);
    if (liste_max_tensions[i] > 10) return refus(textes_sp5::CALIBRE);
    if (i < MAX_VOIES) codes[i] = calibre_pour(e, liste_max_tensions[i]);
  }

  unsigned differentielles = 0;
  for (int i = 0; i < nb_differentielles; ++i)
    differentielles |= 1u << liste_voies_differentielles[i];
  acces.ecrire(VOIES_DIFFERENTIELLES, static_cast<uint8_t>(differentielles));

  // Ascending order; channel k + 4 is the second input of a differential k.
  int retenues = 0;
  for (int c = 0; c < NB_VOIES_UNITE; ++c) {
    if (!(actives & (1u << c))) continue;
    if (c >= NB_PAIRES && (differentielles & (1u << (c - NB_PAIRES)))) {
      --e.nb_voies;
    } else {
      e.voies[retenues++] = static_cast<int16_t>(c);
    }
  }
  if (e.nb_voies != nb_max_tensions) return refus(textes_sp5::NB_CALIBRES);

  uint64_t champ_calibres = 0;
  for (int i = 0; i < e.nb_voies; ++i) {
    const int c = e.voies[i];
    e.calibre_voie[c] = codes[i];
    champ_calibres |= calibre(c).placer(static_cast<uint64_t>(codes[i]));
  }
  acces.ecrire_champ(CALIBRES, champ_calibres);

  e.periode_min = 0.1;
  for (int k = 0; k < NB_PAIRES; ++k) {
    const bool paire = (actives & (1u << k)) && (actives & (1u << (k + NB_PAIRES)));
    if (paire && !(differentielles & (1u << k))) e.periode_min = 2;
  }
  for (int i = 0; i < e.nb_voies; ++i) e.decalages[i] = 0;
  return 1;
}

// ---- Trigger -----------------------------------------------------------------

int sp5_config_trigger(etat_can& e, int externe, int voie, double seuil, int montant,
                       int pretrigger, int pretrigger_souple, int hysteresis) {
  if (acquisition_en_cours(e)) return 1;
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (voie == -1) {
    acces_sp5 acces;
    acces.ecrire(DECLENCHEMENT, 0);
    contexte.configuration.declencheur_programme = false;
    return 1;
  }
  if (e.nb_voies <= 0) return refuser(e, textes_sp5::AUCUNE_VOIE);
  bool configuree = false;
  for (int i = 0; i < e.nb_voies && i < MAX_VOIES; ++i) configuree |= e.voies[i] == voie;
  if (!configuree) return refuser(e, textes_sp5::VOIE_TRIGGER);

  uint8_t mode = static_cast<uint8_t>(((montant & 1) ? DECL_MONTANT : 0) |
                                      ((pretrigger_souple & 1) ? DECL_PRETRIGGER_SOUPLE : 0));
  uint64_t code_seuil = 0;
  if (externe == 0) {
    // The inverse of the sample decoding, truncated. A threshold at or past
    // an end of the range keeps to that end: its low 12 bits alone would put
    // +S at the bottom of the range and 12 V on 10 V at -8 V. Limited in
    // double, before converting.
    const double code = (seuil / pleine_echelle(e, voie) + 1) * CODE_MILIEU;
    if (!std::isfinite(code)) return refuser(e, textes_sp5::SEUIL_INVALIDE);
    const double haut = static_cast<double>(SEUIL.maximum());
    code_seuil = static_cast<uint64_t>(std::clamp(std::trunc(code), 0.0, haut));
    mode =
        static_cast<uint8_t>(mode | DECL_INTERNE | DECL_VOIE.placer(static_cast<uint64_t>(voie)));
  } else {
    mode = static_cast<uint8_t>(mode | DECL_EXTERNE);
  }

  acces_sp5 acces;
  acces.ecrire(DECLENCHEMENT, mode);
  acces.ecrire_champ(SEUIL, code_seuil);
  acces.ecrire_champ(PRETRIGGER, static_cast<uint64_t>(static_cast<uint32_t>(pretrigger)));
  acces.ecrire_champ(HYSTERESIS, static_cast<uint64_t>(static_cast<uint32_t>(hysteresis)));
  contexte.configuration.declencheur_programme = true;
  return 1;
}

// ---- Sampling ----------------------------------------------------------------

int sp5_config_echantillon(etat_can& e, double temps, int nbpoints) {
  if (acquisition_en_cours(e)) return 1;
  if (!e.ouvert) return refuser(e, TEXTE_NON_OUVERT);
  if (e.periode_min == 0 || e.nb_voies <= 0 || e.nb_voies > MAX_VOIES)
    return refuser(e, textes_sp5::ENTREES_NON_CONFIGUREES);
  if (std::isnan(temps)) return refuser(e, textes_sp5::PERIODE_INVALIDE);
  if (temps < e.periode_min) return refuser(e, textes_sp5::PERIODE_TROP_FAIBLE);
  // In double, so that any finite or infinite request is compared, never
  // converted, until it is known to fit the 40-bit code.
  double code = std::floor(10 * temps) - 1;
  if (code < 0) code = 0;
  if (code >= static_cast<double>(PERIODE_ENTREE.nb_valeurs()))
    return refuser(e, textes_sp5::PERIODE_TROP_GRANDE);
  const uint64_t p = static_cast<uint64_t>(code);

  acces_sp5 acces;
  acces.ecrire_champ(PERIODE_ENTREE, p);
  e.periode = static_cast<double>(p + 1) / 10;

  const int32_t nv = e.nb_voies;
  const int32_t t = e.periode < 100000 ? 100 : 10;
  e.taille_transfert = t / nv * nv;
  if (e.periode >= 1000000) e.taille_transfert = nv;

  const int32_t f = e.taille_transfert / nv;
  const int32_t demandes = nbpoints < 0 ? 0 : nbpoints;
  int32_t points = demandes / f * f;
  const int32_t limite = MAX_ECHANTILLONS / nv;
  if (points > limite) points = limite / f * f;
  e.nb_points = points;
  acces.ecrire_champ(NB_POINTS_ENTREE, static_cast<uint64_t>(points));
  e.nb_echantillons = points * nv;
  contexte.configuration.voies_echantillonnage = nv;
  contexte.configuration.periode_effacee = false;
  return 1;
}
