// Blocking acquisitions, plain and with outputs, on known signals: the
// journal of a conversion, the volts and seconds of every frame, the memory
// limit, refusals, and a unit that stops delivering.
#include <algorithm>
#include <cmath>
#include <string>

#include "banc_sp5.h"
#include "module_sp5.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* const SILENCE = "Erreur : la centrale ne repond plus, acquisition interrompue";
const char* const MEMOIRE =
    "Erreur : memoire insuffisante, trop de points en entree et/ou en sortie";

// What the unit's converter gives for v volts on a range of full scale f,
// decoded as the driver decodes it.
double lu(double v, double f) {
  double code = f == 0 ? 2048 : std::floor((v / f + 1) * 2048 + 0.5);
  code = std::clamp(code, 0.0, 4095.0);
  return (code - 2048) / 2048 * f;
}

// Output code k as the unit drives it.
double volts_sortie(int k) { return k / 4095.0 * 20 - 10; }

int lignes_commencant_par(const std::vector<std::string>& j, const std::string& tete) {
  return static_cast<int>(std::count_if(
      j.begin(), j.end(), [&](const std::string& l) { return l.rfind(tete, 0) == 0; }));
}

}  // namespace

class acquisition : public banc_sp5 {
 protected:
  // Every frame of the last acquisition: volts per position as given, time
  // frame x period, the nearest double to its exact decimal.
  void verifier_trames(const std::vector<double>& volts, int trames) {
    const int nv = static_cast<int>(volts.size());
    ASSERT_EQ(e.nb_points, trames);
    ASSERT_EQ(e.nb_points_acquis.load(), trames);
    ASSERT_EQ(e.voies_donnees, nv);
    ASSERT_GE(e.trames_donnees, trames);
    for (int f = 0; f < trames; ++f) {
      for (int p = 0; p < nv; ++p) {
        const size_t i = static_cast<size_t>(f * nv + p);
        ASSERT_EQ(e.tensions[i], volts[static_cast<size_t>(p)])
            << "trame " << f << " position " << p;
        ASSERT_EQ(e.temps[i], temps_exact(f, dixiemes())) << "trame " << f << " position " << p;
      }
    }
  }
};

TEST_F(acquisition, journal_d_une_conversion) {
  ouvrir();
  configurer(1, 10, 300);
  marquer();
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  EXPECT_THAT(journal_sans_fifo(),
              ElementsAre("TailleTransfertFifo 100", "ViderFifo", "LireRegistre 36 -> 0",
                          "EcrireRegistre 36 1", "LireRegistre 36 -> 1", "EcrireRegistre 36 0"));
  EXPECT_THAT(journal().at(4), "LireFifo -> 100");
  EXPECT_EQ(lignes_commencant_par(journal(), "LireFifo -> 100"), 3);
  EXPECT_EQ(e.en_cours.load(), 0);
}

// Four channels, one on each range the inputs can pick, constants chosen to
// hit the middle, both ends and beyond.
TEST_F(acquisition, volts_et_secondes_sur_chaque_calibre) {
  struct cas {
    double e0, e1, e2, e3;
  };
  const cas table[] = {{3.3, -2.2, 0.42, -0.037},
                       {-12, 7, -2, 0.2},
                       {10, -5, 1, -0.1},
                       {0, 0.003, -0.0004, 0.00004}};
  const double maxima[] = {10, 4.99, 0.99, 0.05};
  const double echelles[] = {10, 5, 1, 0.1};
  for (const auto& c : table) {
    char config[256];
    std::snprintf(config, sizeof config,
                  "e0=constante(%.17g);e1=constante(%.17g);e2=constante(%.17g);e3=constante(%.17g)",
                  c.e0, c.e1, c.e2, c.e3);
    ouvrir(config);
    const int voies[] = {0, 1, 2, 3};
    ASSERT_EQ(sp5_config_entrees(e, voies, 4, maxima, 4, nullptr, 0), 1);
    ASSERT_EQ(sp5_config_echantillon(e, 123.456, 1000), 1);
    ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
    verifier_trames({lu(c.e0, echelles[0]), lu(c.e1, echelles[1]), lu(c.e2, echelles[2]),
                     lu(c.e3, echelles[3])},
                    1000);
  }
}

// Times are the exact decimals rounded once: 0.1 ms prints 0.0001, not
// 0.00009999999999999999 (frame 1 at 100 us). A period of 2^40 - 1 tenths
// of a microsecond (the code's next to last) takes frame x period past 2^53
// from frame 8193 on, where a product in doubles no longer holds it.
TEST_F(acquisition, temps_au_double_le_plus_proche_du_decimal_exact) {
  struct cas {
    int nv;
    double periode;
    int points;
  };
  const cas table[] = {{1, 100, 3000},
                       {1, 0.1, 5000},
                       {2, 0.3, 2000},
                       {3, 123.456, 990},
                       {1, 109951162777.5, 9000},
                       {2, 109951162777.5, 8500}};
  for (const auto& c : table) {
    ouvrir();
    configurer(c.nv, c.periode, c.points);
    ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
    ASSERT_EQ(e.nb_points, c.points) << c.periode;
    for (int f = 0; f < c.points; ++f)
      for (int p = 0; p < c.nv; ++p)
        ASSERT_EQ(e.temps[static_cast<size_t>(f * c.nv + p)], temps_exact(f, dixiemes()))
            << "periode " << c.periode << " trame " << f << " position " << p;
    if (c.periode == 100) {
      EXPECT_EQ(e.temps[1], 0.0001);
    }
    EXPECT_EQ(sp5_fermer(e), 1);
  }
}

TEST_F(acquisition, paires_differentielles_et_calibres_melanges) {
  ouvrir(
      "e0=constante(3);e4=constante(1);e1=constante(0.25);e5=constante(0.5);e2=constante(-1.5);e6=constante(9)");
  const int voies[] = {5, 4, 2, 1, 0};
  const double maxima[] = {5, 0.5, 2};
  const int differentielles[] = {0, 1};
  ASSERT_EQ(sp5_config_entrees(e, voies, 5, maxima, 3, differentielles, 2), 1) << e.message;
  ASSERT_EQ(e.periode_min, 0.1);
  ASSERT_EQ(sp5_config_echantillon(e, 0.1, 990), 1);
  ASSERT_EQ(e.taille_transfert, 99);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  verifier_trames({lu(2, 10), lu(-0.25, 1), lu(-1.5, 5)}, 990);
}

TEST_F(acquisition, zero_trame) {
  ouvrir();
  configurer(2, 10, 49);
  ASSERT_EQ(e.nb_points, 0);
  marquer();
  ASSERT_EQ(sp5_acquerir(e), 1);
  EXPECT_THAT(journal(),
              ElementsAre("TailleTransfertFifo 100", "ViderFifo", "LireRegistre 36 -> 0",
                          "EcrireRegistre 36 1", "LireRegistre 36 -> 1", "EcrireRegistre 36 0"));
  EXPECT_NE(e.tensions, nullptr);
  EXPECT_NE(e.temps, nullptr);
  EXPECT_EQ(e.voies_donnees, 2);
  EXPECT_EQ(e.trames_donnees, 0);
  EXPECT_EQ(e.nb_points, 0);
}

TEST_F(acquisition, refus_dans_l_ordre_en_gardant_les_resultats) {
  ouvrir();
  marquer();
  EXPECT_EQ(sp5_acquerir(e), 0);
  EXPECT_STREQ(e.message, "Erreur : entrees non configurees");
  const int voie = 0;
  const double maximum = 10;
  ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1);
  marquer();
  for (auto operation : {sp5_acquerir, sp5_lancer}) {
    EXPECT_EQ(operation(e), 0);
    EXPECT_STREQ(e.message, "Erreur : echantillonnage non configure");
  }
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : echantillonnage non configure");
  EXPECT_THAT(journal(), IsEmpty());

  // A refusal before the conversion keeps the last results.
  ASSERT_EQ(sp5_config_echantillon(e, 10, 100), 1);
  ASSERT_EQ(sp5_acquerir(e), 1);
  const double* avant = e.tensions.get();
  EXPECT_EQ(sp5_config_entrees(e, &voie, 1, nullptr, 0, nullptr, 0), 0);
  for (auto operation : {sp5_acquerir, sp5_lancer}) {
    EXPECT_EQ(operation(e), 0);
    EXPECT_STREQ(e.message, "Erreur : entrees non configurees");
  }
  EXPECT_EQ(e.tensions.get(), avant);
  EXPECT_EQ(e.nb_points_acquis.load(), 100);
  EXPECT_EQ(e.en_cours.load(), 0);
}

// A sampling configured for another channel count would cut transfers
// inside frames and hand every later sample to the wrong channel: refused
// until the sampling is configured again, whichever way the count moved.
TEST_F(acquisition, echantillonnage_perime_apres_changement_des_entrees) {
  const char* const PERIME =
      "Erreur : echantillonnage a reconfigurer apres le changement des entrees";
  const int voies[] = {0, 1, 2};
  const double maxima[] = {10, 10, 10};
  for (int apres : {3, 1}) {
    ouvrir();
    configurer(apres == 3 ? 2 : 3, 10, 1000);
    ASSERT_EQ(sp5_config_entrees(e, voies, apres, maxima, apres, nullptr, 0), 1) << e.message;
    marquer();
    for (auto operation : {sp5_acquerir, sp5_lancer}) {
      EXPECT_EQ(operation(e), 0);
      EXPECT_STREQ(e.message, PERIME);
    }
    EXPECT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 0);
    EXPECT_STREQ(e.message, PERIME);
    EXPECT_THAT(journal(), IsEmpty());
    ASSERT_EQ(sp5_config_echantillon(e, 10, 1000), 1);
    EXPECT_EQ(sp5_acquerir(e), 1) << e.message;
  }
}

// Direct reading writes 0 into the period registers: an acquisition after it
// would convert every 0.1 us under times that say 10 us. Refused until the
// sampling is configured again; an activation without channels writes
// nothing and changes nothing.
TEST_F(acquisition, lecture_directe_puis_acquisition_sans_reconfigurer) {
  const char* const EFFACEE = "Erreur : echantillonnage a reconfigurer apres la lecture directe";
  ouvrir("e0=constante(1.5)");
  configurer(1, 10, 1000);
  const int voie = 0;
  ASSERT_EQ(sp5_activer_lecture(e, &voie, 0, 0), 1);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  ASSERT_EQ(sp5_activer_lecture(e, &voie, 1, 0), 1);
  ASSERT_EQ(sp5_desactiver_lecture(e), 1);
  marquer();
  for (auto operation : {sp5_acquerir, sp5_lancer}) {
    EXPECT_EQ(operation(e), 0);
    EXPECT_STREQ(e.message, EFFACEE);
  }
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(e.message, EFFACEE);
  EXPECT_THAT(journal(), IsEmpty());
  ASSERT_EQ(sp5_config_echantillon(e, 10, 1000), 1);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  verifier_trames({lu(1.5, 10)}, 1000);
}

// The unit does not convert in direct-reading mode: an acquisition left to
// start would wait for nothing and end as a silent unit. Every acquisition
// and launch is refused at once, before touching the unit or the outputs,
// until direct reading ends; the sampling configured meanwhile stays good.
TEST_F(acquisition, lecture_directe_active_refuse_les_acquisitions) {
  const char* const ACTIVE =
      "Erreur : lecture directe active, appeler iCanDesactiverLecture[] avant d'acquerir";
  ouvrir("e0=constante(1.5)");
  configurer(1, 10, 1000);
  const int voie = 0;
  ASSERT_EQ(sp5_activer_lecture(e, &voie, 1, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 100), 1);
  const double s1[] = {1.0, 2.0};
  marquer();
  for (auto operation : {sp5_acquerir, sp5_lancer}) {
    EXPECT_EQ(operation(e), 0);
    EXPECT_STREQ(e.message, ACTIVE);
  }
  for (auto operation : {sp5_acquerir_avec_sorties, sp5_lancer_avec_sorties}) {
    EXPECT_EQ(operation(e, s1, 2, nullptr, 0), 0);
    EXPECT_STREQ(e.message, ACTIVE);
  }
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.en_cours.load(), 0);
  // An activation with no channel leaves the unit in its mode: still refused.
  ASSERT_EQ(sp5_activer_lecture(e, nullptr, 0, 0), 1);
  EXPECT_EQ(sp5_acquerir(e), 0);
  EXPECT_STREQ(e.message, ACTIVE);
  ASSERT_EQ(sp5_desactiver_lecture(e), 1);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  verifier_trames({lu(1.5, 10)}, 100);
}

// Input samples plus both waveforms: 262143 words fit, one more does not.
TEST_F(acquisition, limite_de_memoire_exacte) {
  ouvrir();
  configurer(1, 0.1, 1000000);
  ASSERT_EQ(e.nb_echantillons, 262100);
  const std::vector<double> v(43, 0.0);
  ASSERT_EQ(sp5_config_sortie(e, 1, 1, v.data(), 43, 0), 1);
  ASSERT_EQ(sp5_acquerir(e), 1) << e.message;
  EXPECT_EQ(e.nb_points, 262100);
  const double* avant = e.tensions.get();

  ASSERT_EQ(sp5_config_sortie(e, 2, 1, v.data(), 1, 0), 1);
  marquer();
  for (auto operation : {sp5_acquerir, sp5_lancer}) {
    EXPECT_EQ(operation(e), 0);
    EXPECT_STREQ(e.message, MEMOIRE);
  }
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.tensions.get(), avant);
  // With outputs the same count is checked once the waveforms are loaded.
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(e.message, MEMOIRE);
  EXPECT_EQ(e.tensions, nullptr);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
  EXPECT_EQ(e.nb_points, 262100);
}

// ---- A unit that stops delivering -------------------------------------------------

TEST_F(acquisition, centrale_muette_sans_trigger) {
  struct cas {
    int nv, muette, trames;
  };
  // Blocks of 100 words: the last, cut inside a frame, leaves it uncounted.
  const cas table[] = {{1, 250, 250}, {2, 251, 125}, {1, 0, 0}};
  for (const auto& c : table) {
    ouvrir("muette_apres=" + std::to_string(c.muette));
    configurer(c.nv, 10, 1000);
    EXPECT_EQ(sp5_acquerir(e), 0);
    EXPECT_STREQ(e.message, SILENCE);
    EXPECT_EQ(e.nb_points, c.trames);
    EXPECT_EQ(e.nb_points_acquis.load(), c.trames);
    EXPECT_EQ(e.en_cours.load(), 0);
    EXPECT_EQ(e.trames_donnees, 1000);
    EXPECT_EQ(journal_sans_fifo().back(), "EcrireRegistre 36 0");
  }
}

// The inputs did not change: the next acquisition asks the unit for the
// configured count again (the unit falls silent at the same place) instead
// of calling the sampling stale.
TEST_F(acquisition, apres_une_centrale_muette_l_acquisition_suivante_reprend_le_compte_configure) {
  ouvrir("muette_apres=250");
  configurer(1, 10, 1000);
  for (int essai = 0; essai < 2; ++essai) {
    EXPECT_EQ(sp5_acquerir(e), 0) << essai;
    EXPECT_STREQ(e.message, SILENCE) << essai;
    EXPECT_EQ(e.nb_points, 250) << essai;
    EXPECT_EQ(e.trames_donnees, 1000) << essai;
  }
}

TEST_F(acquisition, centrale_muette_apres_le_declenchement) {
  ouvrir("muette_apres=300;externe=apres(0.001)");
  configurer(1, 10, 1000);
  ASSERT_EQ(sp5_config_trigger(e, 1, 0, 0, 1, 0, 0, 0), 1);
  EXPECT_EQ(sp5_acquerir(e), 0);
  EXPECT_STREQ(e.message, SILENCE);
  EXPECT_EQ(e.nb_points, 300);
}

// ---- With outputs ---------------------------------------------------------------

TEST_F(acquisition, avec_sorties_listes_vides_arrete_les_sorties) {
  ouvrir();
  configurer(1, 10, 100);
  const double v = 1;
  ASSERT_EQ(sp5_config_sortie(e, 1, 10, &v, 1, 1), 1);
  ASSERT_EQ(sp5_declencher_sorties(e, 1, 0), 1);
  marquer();
  ASSERT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 1) << e.message;
  EXPECT_THAT(journal_sans_fifo(),
              ElementsAre("ViderFifo", "TailleTransfertFifo 100", "LireRegistre 36 -> 2",
                          "EcrireRegistre 36 2", "LireRegistre 36 -> 2", "EcrireRegistre 36 1",
                          "LireRegistre 36 -> 1", "EcrireRegistre 36 0", "LireRegistre 36 -> 0",
                          "EcrireRegistre 36 0"));
  EXPECT_EQ(e.nb_points, 100);
}

TEST_F(acquisition, avec_sorties_seule_la_sortie_2) {
  ouvrir();
  configurer(1, 10, 100);
  const double v = 1;
  ASSERT_EQ(sp5_config_sortie(e, 1, 10, &v, 1, 1), 1);
  ASSERT_EQ(sp5_declencher_sorties(e, 1, 0), 1);
  const double s2[] = {1, 2, 3};
  marquer();
  ASSERT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, s2, 3), 1) << e.message;
  auto j = journal_sans_fifo();
  // Output 2 loaded at the input period (10 us: code 49) with repetition on.
  const auto debut = std::find(j.begin(), j.end(), "EcrireRegistre 69 0");
  ASSERT_NE(debut, j.end());
  EXPECT_NE(std::find(j.begin(), debut, "EcrireRegistre 24 49"), debut);
  EXPECT_NE(std::find(j.begin(), debut, "EcrireRegistre 76 3"), debut);
  EXPECT_THAT(std::vector<std::string>(debut + 1, j.end()),
              ElementsAre("ViderFifo", "TailleTransfertFifo 100", "LireRegistre 36 -> 2",
                          "EcrireRegistre 36 2", "LireRegistre 36 -> 2", "EcrireRegistre 36 5",
                          "LireRegistre 36 -> 5", "EcrireRegistre 36 4", "LireRegistre 36 -> 4",
                          "EcrireRegistre 36 0"));
  EXPECT_EQ(e.nb_points_s2, 3);
  EXPECT_EQ(e.sortie2_configuree, 1);
  EXPECT_EQ(e.periode_sortie, 10);
}

TEST_F(acquisition, avec_sorties_periode_de_sortie) {
  ouvrir();
  const double v = 1;
  configurer(1, 0.1, 100);
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, &v, 1, nullptr, 0), 0);
  EXPECT_STREQ(e.message,
               "Erreur : periode d'echantillonnage de sortie trop faible (min 0.2 microsecondes)");
  EXPECT_EQ(e.tensions, nullptr);
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0), 1);

  // 0.3 us in, 0.2 us out: the output period is rounded down to its step.
  configurer(1, 0.3, 100);
  marquer();
  ASSERT_EQ(sp5_acquerir_avec_sorties(e, &v, 1, nullptr, 0), 1) << e.message;
  const auto w = ecritures();
  const auto p = std::find(w.begin(), w.end(), "19 0");
  ASSERT_NE(p, w.end());
  EXPECT_THAT(std::vector<std::string>(p, p + 5),
              ElementsAre("19 0", "20 0", "21 0", "22 0", "23 0"));
}

TEST_F(acquisition, avec_sorties_refus_apres_chargement) {
  ouvrir();
  configurer(1, 10, 100000);
  ASSERT_EQ(sp5_acquerir(e), 1);
  const std::vector<double> cent_mille(100000, 0.5), trop(131072, 0.5);
  marquer();
  // Memory: refused once both waveforms are in, outputs not started.
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, cent_mille.data(), 100000, cent_mille.data(), 100000), 0);
  EXPECT_STREQ(e.message, MEMOIRE);
  EXPECT_EQ(lignes_commencant_par(journal(), "EcrireRegistre 69 0"), 2);
  EXPECT_EQ(lignes_commencant_par(journal(), "EcrireRegistre 36"), 0);
  EXPECT_EQ(e.tensions, nullptr);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
  EXPECT_EQ(e.nb_points, 100000);

  // A second waveform too long: the first one is already loaded.
  configurer(1, 10, 1000);
  marquer();
  EXPECT_EQ(sp5_acquerir_avec_sorties(e, cent_mille.data(), 10, trop.data(), 131072), 0);
  EXPECT_STREQ(e.message, "Erreur : nombre de points trop grand en sortie (max 131071)");
  EXPECT_EQ(lignes_commencant_par(journal(), "EcrireRegistre 69 0"), 1);
  EXPECT_EQ(e.nb_points_s1, 10);
  EXPECT_EQ(e.tensions, nullptr);
  EXPECT_EQ(e.nb_points_acquis.load(), 0);
  EXPECT_EQ(sp5_lancer_avec_sorties(e, cent_mille.data(), 10, trop.data(), 131072), 0);
  EXPECT_STREQ(e.message, "Erreur : nombre de points trop grand en sortie (max 131071)");
  EXPECT_EQ(e.en_cours.load(), 0);
}

// Input 0 wired to output 1: each frame shows the waveform point played at
// that frame's time, the waveform repeating.
TEST_F(acquisition, boucle_sortie_1_vers_entree_0) {
  ouvrir("e0=s1;e1=constante(2)");  // channel 1: 5 V asks for the 10 V range
  const int voies[] = {0, 1};
  const double maxima[] = {10, 5};
  ASSERT_EQ(sp5_config_entrees(e, voies, 2, maxima, 2, nullptr, 0), 1);
  ASSERT_EQ(sp5_config_echantillon(e, 10, 1000), 1);
  std::vector<double> rampe;
  for (int i = 0; i < 300; ++i) rampe.push_back(-9 + 18.0 * i / 299);
  ASSERT_EQ(sp5_acquerir_avec_sorties(e, rampe.data(), 300, nullptr, 0), 1) << e.message;
  ASSERT_EQ(e.nb_points, 1000);
  for (int f = 0; f < 1000; ++f) {
    const double attendu =
        lu(volts_sortie(sp5::code_sortie(rampe[static_cast<size_t>(f % 300)])), 10);
    ASSERT_EQ(e.tensions[static_cast<size_t>(2 * f)], attendu) << "trame " << f;
    ASSERT_EQ(e.tensions[static_cast<size_t>(2 * f + 1)], lu(2, 10)) << "trame " << f;
    ASSERT_EQ(e.temps[static_cast<size_t>(2 * f)], temps_exact(f, 100));
  }
}

// A repeated acquisition of the same shape keeps its buffers, yet every frame
// it reports is its own; another shape gets buffers of that shape.
TEST_F(acquisition, tampons_gardes_de_meme_forme) {
  ouvrir("e0=s1");  // output 1, not playing: its direct value
  configurer(1, 10, 300);
  ASSERT_EQ(sp5_ecrire(e, 1, 5, 0, 0), 1);
  ASSERT_EQ(sp5_acquerir(e), 1);
  const double* tampon = e.tensions.get();
  const double cinq = lu(volts_sortie(sp5::code_sortie(5)), 10);
  EXPECT_EQ(e.tensions[299], cinq);

  ASSERT_EQ(sp5_ecrire(e, 1, -3, 0, 0), 1);
  ASSERT_EQ(sp5_acquerir(e), 1);
  EXPECT_EQ(e.tensions.get(), tampon);
  const double moins_trois = lu(volts_sortie(sp5::code_sortie(-3)), 10);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(e.tensions[static_cast<size_t>(i)], moins_trois) << i;

  configurer(1, 10, 200);
  ASSERT_EQ(sp5_acquerir(e), 1);
  EXPECT_EQ(e.trames_donnees, 200);
  configurer(2, 10, 200);
  ASSERT_EQ(sp5_acquerir(e), 1);
  EXPECT_EQ(e.voies_donnees, 2);
  EXPECT_EQ(e.trames_donnees, 200);
}
