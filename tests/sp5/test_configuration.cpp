// Open and close, inputs, trigger and sampling: the register bytes each call
// writes (seen in the unit's journal), the record it leaves, and every
// refusal in its order.
#include <cmath>
#include <functional>
#include <limits>

#include "banc_sp5.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {
// NaN compares false with every number, so a plain range test lets it through. The tables use it
// to reach the "invalide" refusals, and also to show that a trigger threshold is ignored when
// there is no trigger or an external one.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// An infinity can still be ordered, so it is refused as too large or too small rather than as
// invalid. The exception is the trigger threshold, where -INF gets the "invalide" text although
// huge finite values are accepted.
const double INF = std::numeric_limits<double>::infinity();
}  // namespace

// ---- Open and close -----------------------------------------------------------

using ouverture = banc_sp5;

TEST_F(ouverture, initialise_le_record_et_ecrit_seulement_le_registre_29_apres_reset) {
  // The fields checked for zero below first get non-zero values, so a zero afterwards shows that
  // the open wrote it and that it was not simply left over from a fresh record.
  e.nb_voies = 3;
  e.periode = 5;
  e.periode_min = 2;
  e.sortie1_configuree = e.sortie2_configuree = 1;
  e.nb_voies_lecture = 2;
  e.nb_echantillons = e.nb_points_s1 = e.nb_points_s2 = 9;
  e.calibre_voie[5] = 4;
  ASSERT_EQ(ouvrir_sans_verifier("rythme=immediat"), 1);
  // The order matters as much as the content: presence is asked first, then comes the reset, and
  // register 29 is written last, with the same 0 that sp5_config_trigger writes for "no trigger".
  EXPECT_THAT(journal(), ElementsAre("Present -> 1", "Reset", "EcrireRegistre 29 0"));
  EXPECT_EQ(e.ouvert, 1);
  EXPECT_EQ(e.nb_calibres, 7);
  // The position in this list is the range code used everywhere else: code 0 is 10 V, 4 is 5 V, 5
  // is 1 V and 6 is 0.1 V. Reordering it would change what the three-bit codes in registers 1 to 3
  // mean.
  EXPECT_THAT(e.calibres, ElementsAre(10, 2, 0.2, 0, 5, 1, 0.1));
  EXPECT_THAT(e.calibre_voie, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(e.nb_voies, 0);
  EXPECT_EQ(e.periode, 0);
  EXPECT_EQ(e.periode_min, 0);
  EXPECT_EQ(e.sortie1_configuree + e.sortie2_configuree, 0);
  EXPECT_EQ(e.nb_voies_lecture, 0);
  EXPECT_EQ(e.nb_echantillons + e.nb_points_s1 + e.nb_points_s2, 0);
}

TEST_F(ouverture, centrale_absente_ne_touche_aucun_registre) {
  // This stays 3 at the end: an open that finds no unit returns before it clears the record, and
  // before any Reset reaches the journal.
  e.nb_voies = 3;
  EXPECT_EQ(ouvrir_sans_verifier("present=0"), 0);
  EXPECT_STREQ(e.message, "Erreur : centrale sysamSP5 absente");
  EXPECT_THAT(journal(), ElementsAre("Present -> 0"));
  EXPECT_EQ(e.ouvert, 0);
  EXPECT_EQ(e.nb_voies, 3);
  // The library kept by the failed open is let go by a close, and a later
  // open loads the unit afresh.
  EXPECT_EQ(sp5_fermer(e), 1);
  ouvrir();
}

TEST_F(ouverture, deux_fermetures_de_suite_puis_reouverture) {
  ouvrir();
  EXPECT_EQ(sp5_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 0);
  // Closing a unit that is already closed also returns 1, so a caller may close without first
  // testing e.ouvert.
  EXPECT_EQ(sp5_fermer(e), 1);
  EXPECT_EQ(e.ouvert, 0);
  ouvrir();
  EXPECT_EQ(e.ouvert, 1);
}

// Each operation under its own name: a text changed at one call site fails
// the row that names it.
TEST_F(ouverture, chaque_operation_refuse_quand_le_can_est_ferme) {
  ouvrir();
  const int voies[] = {0};
  const double maxima[] = {10};
  // One channel is configured before the close so that the later refusals cannot be due to missing
  // inputs. It also gives the last check of this test a channel count that must survive.
  ASSERT_EQ(sp5_config_entrees(e, voies, 1, maxima, 1, nullptr, 0), 1);
  sp5_fermer(e);
  struct cas {
    const char* nom;
    std::function<int()> appel;
  };
  // The lambdas capture by reference and run later in the loop, while e, voies and maxima are
  // still in scope. Several pass null lists or an output number of 0, yet the closed unit must be
  // the reason reported, which puts that check ahead of those on the arguments.
  const cas appels[] = {
      {"config_entrees", [&] { return sp5_config_entrees(e, voies, 1, maxima, 1, nullptr, 0); }},
      {"config_trigger", [&] { return sp5_config_trigger(e, 0, 0, 0, 0, 0, 0, 0); }},
      {"config_echantillon", [&] { return sp5_config_echantillon(e, 10, 100); }},
      {"acquerir", [&] { return sp5_acquerir(e); }},
      {"lancer", [&] { return sp5_lancer(e); }},
      {"acquerir_avec_sorties",
       [&] { return sp5_acquerir_avec_sorties(e, nullptr, 0, nullptr, 0); }},
      {"lancer_avec_sorties", [&] { return sp5_lancer_avec_sorties(e, nullptr, 0, nullptr, 0); }},
      {"config_sortie", [&] { return sp5_config_sortie(e, 1, 1, maxima, 1, 0); }},
      {"declencher_sorties", [&] { return sp5_declencher_sorties(e, 0, 0); }},
      {"stopper_sorties", [&] { return sp5_stopper_sorties(e, 0, 0); }},
      {"activer_lecture", [&] { return sp5_activer_lecture(e, voies, 1, 0); }},
      {"lire", [&] { return sp5_lire(e); }},
      {"desactiver_lecture", [&] { return sp5_desactiver_lecture(e); }},
      {"ecrire", [&] { return sp5_ecrire(e, 1, 0, 1, 0); }},
  };
  for (const cas& c : appels) {
    // The text is emptied before each call; otherwise the message left by the previous row would
    // satisfy the comparison even if this operation wrote none.
    ecrire_message(e, "");
    EXPECT_EQ(c.appel(), 0) << c.nom;
    EXPECT_STREQ(e.message, "Erreur : CAN non ouvert") << c.nom;
  }
  // The configuration survives a close: a refusal for a closed unit is not
  // one of its arguments.
  EXPECT_EQ(e.nb_voies, 1);
}

// ---- Inputs -------------------------------------------------------------------

struct cas_entrees {
  const char* nom;
  // Channels in the order the caller cites them, which need not be ascending. Register 0 gets one
  // bit for each, a dropped differential partner included: {0, 4} gives 1 + 16 = 17 even when
  // channel 0 is differential and 4 is not retained.
  std::vector<int> voies;
  // One maximum per retained channel, matched in ascending channel order and not in the order
  // cited. With voies {2, 0} and maxima {1, 10}, channel 0 gets the 1 V maximum (code 4) and
  // channel 2 gets 10 V (code 0), hence 4 in register 1.
  std::vector<double> maxima;
  // Channels measured differentially, written as a bit mask to register 12. Channel v then takes v
  // + 4 as its partner, which is dropped from the retained list if it was cited. Naming 0 has no
  // effect on the pair {1, 5}.
  std::vector<int> differentielles;
  const char* message;                 // null: accepted
  std::vector<std::string> ecritures;  // every register byte, in order
  std::vector<int> voies_retenues;     // on success
  // Shortest period allowed, in microseconds: 2 when some channel v and its partner v + 4 are both
  // retained, otherwise 0.1. The test reads this field for accepted rows; after a refusal it
  // expects 0 whatever the row says.
  double periode_min;
};

// The same fixture serves TEST_P and TEST_F. The TEST_F cases below have no parameter, so they
// must not call GetParam().
class entrees : public banc_sp5, public ::testing::WithParamInterface<cas_entrees> {};

// Runs one row on a freshly opened unit. The writes are compared before the result because a
// refusal can come after some registers have been written.
TEST_P(entrees, registres_record_et_refus) {
  const cas_entrees& c = GetParam();
  ouvrir();
  e.nb_voies = 5;  // a refusal must leave no channel list usable
  const int r =
      sp5_config_entrees(e, c.voies.data(), static_cast<int>(c.voies.size()), c.maxima.data(),
                         static_cast<int>(c.maxima.size()), c.differentielles.data(),
                         static_cast<int>(c.differentielles.size()));
  // The expected bytes show how far a refused call got. Wrong channel numbers, duplicates and
  // overlong lists write nothing; a bad voltage stops after register 0; a wrong number of maxima
  // stops after registers 0 and 12.
  EXPECT_THAT(ecritures(), ElementsAreArray(c.ecritures));
  if (c.message) {
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(e.message, c.message);
    // The count was set to 5 before the call, so 0 here means the refusal itself cleared it. A
    // later sampling call then finds no inputs instead of a stale list.
    EXPECT_EQ(e.nb_voies, 0);
    EXPECT_EQ(e.periode_min, 0);
    return;
  }
  ASSERT_EQ(r, 1) << e.message;
  // This must be an ASSERT: the loop below indexes by the expected size and would compare leftover
  // entries if the counts differed.
  ASSERT_EQ(e.nb_voies, static_cast<int>(c.voies_retenues.size()));
  for (size_t i = 0; i < c.voies_retenues.size(); ++i) EXPECT_EQ(e.voies[i], c.voies_retenues[i]);
  EXPECT_EQ(e.periode_min, c.periode_min);
}

// The rows keep a bare char pointer from c_str(), so these strings have to outlive them; at
// namespace scope they last for the whole run.
const std::string TROP_GRANDE = "Erreur de calibre : tension max trop grande";
const std::string NOMBRE = "Erreur : le nombre de calibres ne correspond pas au nombre de voies";

// Each retained channel v puts its three-bit range code at bit 3v of a 24-bit word, sent low byte
// first in registers 1, 2 and 3. In "empaquetage", channel 0 has code 5 (5 in register 1), channel
// 2 has code 4 at bits 6 to 8 (1 in register 2) and channel 7 has code 6 at bits 21 to 23 (6
// shifted by 5, or 192, in register 3).
INSTANTIATE_TEST_SUITE_P(
    cas, entrees,
    ::testing::Values(
        cas_entrees{"paire_differentielle",
                    {0, 4},
                    {10},
                    {0},
                    nullptr,
                    registres({{0, 17}, {12, 1}, {1, 0}, {2, 0}, {3, 0}}),
                    {0},
                    0.1},
        cas_entrees{"paire_differentielle_deux_calibres",
                    {0, 4},
                    {10, 10},
                    {0},
                    NOMBRE.c_str(),
                    registres({{0, 17}, {12, 1}}),
                    {},
                    0},
        cas_entrees{"paire_simple",
                    {0, 4},
                    {10, 10},
                    {},
                    nullptr,
                    registres({{0, 17}, {12, 0}, {1, 0}, {2, 0}, {3, 0}}),
                    {0, 4},
                    2},
        cas_entrees{"partenaire_non_differentiel",
                    {1, 5},
                    {10, 10},
                    {0},
                    nullptr,
                    registres({{0, 34}, {12, 1}, {1, 0}, {2, 0}, {3, 0}}),
                    {1, 5},
                    2},
        cas_entrees{"seule_voie_partenaire",
                    {4},
                    {},
                    {0},
                    nullptr,
                    registres({{0, 16}, {12, 1}, {1, 0}, {2, 0}, {3, 0}}),
                    {},
                    0.1},
        cas_entrees{"ordre_croissant",
                    {2, 0},
                    {1, 10},
                    {},
                    nullptr,
                    registres({{0, 5}, {12, 0}, {1, 4}, {2, 0}, {3, 0}}),
                    {0, 2},
                    0.1},
        cas_entrees{"empaquetage",
                    {7, 2, 0},
                    {0.5, 2, 0.05},
                    {},
                    nullptr,
                    registres({{0, 133}, {12, 0}, {1, 5}, {2, 1}, {3, 192}}),
                    {0, 2, 7},
                    0.1},
        cas_entrees{"huit_voies_0_1_V",
                    {0, 1, 2, 3, 4, 5, 6, 7},
                    {0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05},
                    {},
                    nullptr,
                    registres({{0, 255}, {12, 0}, {1, 182}, {2, 109}, {3, 219}}),
                    {0, 1, 2, 3, 4, 5, 6, 7},
                    2},
        cas_entrees{"dix_volts_accepte",
                    {3},
                    {10},
                    {},
                    nullptr,
                    registres({{0, 8}, {12, 0}, {1, 0}, {2, 0}, {3, 0}}),
                    {3},
                    0.1},
        cas_entrees{"au_dessus_de_dix",
                    {0, 1},
                    {5, 10.5},
                    {},
                    TROP_GRANDE.c_str(),
                    registres({{0, 3}}),
                    {},
                    0},
        cas_entrees{"infini", {0}, {INF}, {}, TROP_GRANDE.c_str(), registres({{0, 1}}), {}, 0},
        // The voltage is reported before the count.
        cas_entrees{"tension_avant_nombre",
                    {0},
                    {1, 11},
                    {},
                    TROP_GRANDE.c_str(),
                    registres({{0, 1}}),
                    {},
                    0},
        cas_entrees{"nombre", {0, 1}, {1}, {}, NOMBRE.c_str(), registres({{0, 3}, {12, 0}}), {}, 0},
        cas_entrees{"plus_de_maxima_que_huit",
                    {0},
                    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                    {},
                    NOMBRE.c_str(),
                    registres({{0, 1}, {12, 0}}),
                    {},
                    0},
        cas_entrees{"nan",
                    {0},
                    {NaN},
                    {},
                    "Erreur de calibre : tension max invalide",
                    registres({{0, 1}}),
                    {},
                    0},
        cas_entrees{"neuf_voies",
                    {0, 1, 2, 3, 4, 5, 6, 7, 0},
                    {},
                    {},
                    "Erreur : trop de voies (max 8)",
                    {},
                    {},
                    0},
        cas_entrees{
            "voie_8", {0, 8}, {1, 1}, {}, "Erreur : numero de voie incorrect (0 a 7)", {}, {}, 0},
        cas_entrees{
            "voie_negative", {-1}, {1}, {}, "Erreur : numero de voie incorrect (0 a 7)", {}, {}, 0},
        cas_entrees{
            "voie_deux_fois", {3, 3}, {1, 1}, {}, "Erreur : voie citee deux fois", {}, {}, 0},
        cas_entrees{"differentielle_hors_plage",
                    {0},
                    {1},
                    {9},
                    "Erreur : numero de voie incorrect (0 a 7)",
                    {},
                    {},
                    0},
        cas_entrees{"neuf_differentielles",
                    {0},
                    {1},
                    {0, 1, 2, 3, 4, 5, 6, 7, 0},
                    "Erreur : trop de voies differentielles (max 8)",
                    {},
                    {},
                    0}),
    [](const auto& cas_) { return std::string(cas_.param.nom); });

TEST_F(entrees, choix_du_calibre_par_tension_max) {
  ouvrir();
  // The range chosen must exceed the maximum, except that 10 itself is accepted on the 10 V range:
  // 5 goes to 10 V (code 0) while 4.99 goes to 5 V (code 4). The 2 V and 0.2 V ranges are passed
  // over, so 1.5 gives code 4 and 0.15 gives code 5. Negative maxima, -INF included, take the
  // smallest range.
  const std::pair<double, int> table[] = {{10, 0},   {9.99, 0}, {5, 0},    {4.99, 4}, {1, 4},
                                          {0.99, 5}, {0.1, 5},  {0.05, 6}, {0, 6},    {-3, 6},
                                          {1.5, 4},  {0.15, 5}, {-INF, 6}};
  for (const auto& [maximum, code] : table) {
    // Channel 5's code straddles registers 2 and 3 (bits 15 to 17).
    const int voie = 5;
    // Marks the journal on every pass so that the comparison covers this call's five writes and
    // not those of earlier passes.
    marquer();
    ASSERT_EQ(sp5_config_entrees(e, &voie, 1, &maximum, 1, nullptr, 0), 1) << maximum;
    EXPECT_EQ(e.calibre_voie[5], code) << maximum;
    // The low bit of the code lands in bit 7 of register 2 and the other two at the bottom of
    // register 3. Code 5 gives 128 and 2; code 6 gives 0 and 3.
    EXPECT_THAT(ecritures(), ElementsAreArray(registres(
                                 {{0, 32}, {12, 0}, {1, 0}, {2, (code & 1) << 7}, {3, code >> 1}})))
        << maximum;
  }
}

TEST_F(entrees, les_autres_voies_gardent_leur_calibre_et_les_decalages_repartent_de_zero) {
  ouvrir();
  const int v1[] = {5};
  const double m1[] = {0.05};
  ASSERT_EQ(sp5_config_entrees(e, v1, 1, m1, 1, nullptr, 0), 1);
  // Offsets belong to the previous input configuration, so they are made non-zero here to show
  // that the next one clears them.
  e.decalages[0] = e.decalages[1] = 7;
  const int v2[] = {0, 1};
  const double m2[] = {1, 0.5};
  marquer();
  ASSERT_EQ(sp5_config_entrees(e, v2, 2, m2, 2, nullptr, 0), 1);
  // Channel 5 keeps code 6 in the record although it is no longer configured, but that code must
  // not be sent: it would turn register 3 from 0 into 3. Register 1 holds 4 + (5 << 3) = 44 for
  // channels 0 and 1.
  EXPECT_EQ(e.calibre_voie[5], 6);
  EXPECT_EQ(e.calibre_voie[0], 4);
  EXPECT_EQ(e.calibre_voie[1], 5);
  EXPECT_EQ(e.decalages[0] + e.decalages[1], 0);
  // Only the retained channels reach registers 1 to 3.
  EXPECT_THAT(ecritures(), ElementsAreArray(registres({{0, 3}, {12, 0}, {1, 44}, {2, 0}, {3, 0}})));
}

// ---- Trigger ------------------------------------------------------------------

struct cas_trigger {
  const char* nom;
  // Any non-zero externe, even -3, selects the external input. A voie of -1 means no trigger: the
  // other arguments are ignored and a lone 0 goes to register 29. Any other voie must be
  // configured, even for an external trigger, which does not otherwise use it.
  int externe, voie;
  // Volts, converted to a 12-bit code on the channel's range S: (seuil + S) / S * 2048, truncated
  // and held within 0 to 4095. On 1 V, 0.5 gives 3072, so 0 in register 30 and 12 in register 31;
  // 0.999 gives 4093, so 253 and 15. A value such as 1e308, which overflows in the calculation, is
  // refused rather than held at the end.
  double seuil;
  // Just the low bit of montant counts: 2 leaves the rising bit clear and 3 sets it. The
  // pretrigger is spread low byte first over registers 32 to 34 (100000 is 160, 134, 1), and the
  // hysteresis keeps its low eight bits in register 35, so 300 becomes 44 and -1 becomes 255.
  int montant, pretrigger, souple, hysteresis;
  // Null when the call must succeed. For a refusal the expected write list is empty, since the
  // arguments are checked before any trigger register is touched.
  const char* message;
  std::vector<std::string> ecritures;
};

class trigger : public banc_sp5, public ::testing::WithParamInterface<cas_trigger> {};

// Channels 0 (10 V), 2 (1 V) and 7 (5 V) configured.
TEST_P(trigger, registres_29_a_35) {
  const cas_trigger& c = GetParam();
  ouvrir();
  const int voies[] = {0, 2, 7};
  // These maxima pick the ranges through the usual choice: 0.5 gives channel 2 the 1 V range and 2
  // gives channel 7 the 5 V range, on which the threshold codes in the table are computed.
  const double maxima[] = {10, 0.5, 2};
  ASSERT_EQ(sp5_config_entrees(e, voies, 3, maxima, 3, nullptr, 0), 1);
  marquer();
  const int r = sp5_config_trigger(e, c.externe, c.voie, c.seuil, c.montant, c.pretrigger, c.souple,
                                   c.hysteresis);
  EXPECT_THAT(ecritures(), ElementsAreArray(c.ecritures));
  if (c.message) {
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(e.message, c.message);
  } else {
    EXPECT_EQ(r, 1) << e.message;
  }
}

// Register 29 packs the mode: 1 for external, 2 for internal, 4 for a rising edge, 8 for souple,
// and the channel from bit 4 for an internal trigger. Channel 2 rising gives 2 + 4 + 32 = 38;
// channel 7 rising and souple gives 2 + 4 + 8 + 112 = 126.
INSTANTIATE_TEST_SUITE_P(
    cas, trigger,
    ::testing::Values(
        cas_trigger{"aucun", 1, -1, NaN, 1, 5, 1, 5, nullptr, registres({{29, 0}})},
        cas_trigger{"interne_voie_2_demi_volt", 0, 2, 0.5, 1, 0, 0, 0, nullptr,
                    registres({{29, 38}, {30, 0}, {31, 12}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_zero", 0, 2, 0, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 0}, {31, 8}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_moins_pleine_echelle", 0, 2, -1, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_0_999", 0, 2, 0.999, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 253}, {31, 15}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        // At and past the ends of the range the code keeps to the end (4095:
        // 255 and 15; 0): its low 12 bits would have put +S at the bottom,
        // 12 V on 10 V at -8 V and -5.01 V on 5 V near the top.
        cas_trigger{"seuil_pleine_echelle_en_haut", 0, 2, 1, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 255}, {31, 15}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_juste_sous_pleine_echelle", 0, 2, 0.9995, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 254}, {31, 15}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_12_sur_10_V", 0, 0, 12, 0, 0, 0, 0, nullptr,
                    registres({{29, 2}, {30, 255}, {31, 15}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_moins_12_sur_10_V", 0, 0, -12, 0, 0, 0, 0, nullptr,
                    registres({{29, 2}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_moins_5_01_sur_5_V", 0, 7, -5.01, 0, 0, 0, 0, nullptr,
                    registres({{29, 114}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_juste_sous_moins_pleine_echelle", 0, 2, -1.0001, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_enorme", 0, 2, 1099511627776.5, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 255}, {31, 15}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"seuil_enorme_negatif", 0, 2, -1e300, 0, 0, 0, 0, nullptr,
                    registres({{29, 34}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"voie_7_montant_souple", 0, 7, 0, 1, 0, 1, 0, nullptr,
                    registres({{29, 126}, {30, 0}, {31, 8}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{"externe_souple", 1, 7, NaN, 0, 0, 1, 0, nullptr,
                    registres({{29, 9}, {30, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}})},
        cas_trigger{
            "pretrigger_100000_hysteresis_300_montant_2", -3, 0, 0, 2, 100000, 0, 300, nullptr,
            registres({{29, 1}, {30, 0}, {31, 0}, {32, 160}, {33, 134}, {34, 1}, {35, 44}})},
        cas_trigger{
            "pretrigger_262143", 1, 0, 0, 3, 262143, 3, -1, nullptr,
            registres({{29, 13}, {30, 0}, {31, 0}, {32, 255}, {33, 255}, {34, 3}, {35, 255}})},
        cas_trigger{"voie_non_configuree",
                    0,
                    1,
                    0,
                    0,
                    0,
                    0,
                    0,
                    "Erreur : voie de trigger non configuree",
                    {}},
        cas_trigger{"externe_voie_non_configuree",
                    1,
                    3,
                    0,
                    0,
                    0,
                    0,
                    0,
                    "Erreur : voie de trigger non configuree",
                    {}},
        cas_trigger{
            "seuil_nan", 0, 2, NaN, 0, 0, 0, 0, "Erreur : seuil de declenchement invalide", {}},
        cas_trigger{
            "seuil_infini", 0, 2, -INF, 0, 0, 0, 0, "Erreur : seuil de declenchement invalide", {}},
        cas_trigger{"seuil_qui_deborde",
                    0,
                    2,
                    1e308,
                    0,
                    0,
                    0,
                    0,
                    "Erreur : seuil de declenchement invalide",
                    {}}),
    [](const auto& cas_) { return std::string(cas_.param.nom); });

TEST_F(trigger, aucun_trigger_avant_toute_configuration_puis_refus_dans_l_ordre) {
  ouvrir();
  // Asking for no trigger needs no configured input, so it is accepted straight after the open.
  EXPECT_EQ(sp5_config_trigger(e, 0, -1, 0, 0, 0, 0, 0), 1);
  EXPECT_THAT(ecritures(), ElementsAre("29 0"));
  marquer();
  // Channel 9 does not exist, yet the text speaks of missing inputs: that check comes before the
  // search for the channel.
  EXPECT_EQ(sp5_config_trigger(e, 0, 9, 0, 0, 0, 0, 0), 0);
  EXPECT_STREQ(e.message, "Erreur : aucune voie configuree");
  EXPECT_THAT(journal(), IsEmpty());
}

// ---- Sampling -----------------------------------------------------------------

struct cas_echantillon {
  const char* nom;
  int nv;
  // Requested period in microseconds, cut down to a whole number of 0.1 us steps: 123.456 gives
  // 1234 steps, hence a period of 123.4.
  double temps;
  // Points wanted per channel. The result is rounded down to whole transfers, so 1050 becomes 1000
  // with 100 frames per transfer, and 50 becomes 0, which is still accepted. A negative request
  // also gives 0.
  int points;
  // Registers 4 to 8 hold the number of 0.1 us steps less one, low byte first: 10 us is 99.
  // Registers 9 to 11 hold the points per channel, not the words: 1000 is 232 + 3 * 256.
  std::vector<std::string> ecritures;  // registers 4 to 11
  double periode;
  // The transfer size counts words over all channels, whereas nb_points counts frames; with three
  // channels, 99 words are 33 frames.
  int taille, nb_points;
};

class echantillon : public banc_sp5, public ::testing::WithParamInterface<cas_echantillon> {};

TEST_P(echantillon, code_de_periode_transfert_et_points) {
  const cas_echantillon& c = GetParam();
  ouvrir();
  std::vector<int> voies;
  std::vector<double> maxima;
  // Channels 0..3 then 4..: pairs only from five channels on (minimum 2 us).
  for (int k = 0; k < c.nv; ++k) voies.push_back(k), maxima.push_back(10);
  ASSERT_EQ(sp5_config_entrees(e, voies.data(), c.nv, maxima.data(), c.nv, nullptr, 0), 1);
  marquer();
  ASSERT_EQ(sp5_config_echantillon(e, c.temps, c.points), 1) << e.message;
  EXPECT_THAT(ecritures(), ElementsAreArray(c.ecritures));
  EXPECT_EQ(e.periode, c.periode);
  EXPECT_EQ(e.taille_transfert, c.taille);
  EXPECT_EQ(e.nb_points, c.nb_points);
  // The total over all channels, which is the number of samples an acquisition has to store.
  EXPECT_EQ(e.nb_echantillons, c.nb_points * c.nv);
}

// The unit's memory limits a run to 262143 words, shared by the channels. In "trois_voies" that
// leaves 87381 frames, cut to 2647 transfers of 33 frames, or 87351. The largest period, 2^40
// steps of 0.1 us, fills all five period bytes with 255.
INSTANTIATE_TEST_SUITE_P(
    cas, echantillon,
    ::testing::Values(
        cas_echantillon{
            "dix_us", 1, 10, 1050,
            registres({{4, 99}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 232}, {10, 3}, {11, 0}}), 10,
            100, 1000},
        cas_echantillon{
            "un_quart", 1, 0.25, 100,
            registres({{4, 1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 100}, {10, 0}, {11, 0}}), 0.2,
            100, 100},
        cas_echantillon{
            "zero_15", 1, 0.15, 100,
            registres({{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 100}, {10, 0}, {11, 0}}), 0.1,
            100, 100},
        cas_echantillon{
            "zero_1", 1, 0.1, 100,
            registres({{4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 100}, {10, 0}, {11, 0}}), 0.1,
            100, 100},
        cas_echantillon{
            "arrondi_123_456", 1, 123.456, 100,
            registres({{4, 209}, {5, 4}, {6, 0}, {7, 0}, {8, 0}, {9, 100}, {10, 0}, {11, 0}}),
            123.4, 100, 100},
        cas_echantillon{
            "une_seconde", 2, 1000000, 7,
            registres({{4, 127}, {5, 150}, {6, 152}, {7, 0}, {8, 0}, {9, 7}, {10, 0}, {11, 0}}),
            1000000, 2, 7},
        cas_echantillon{
            "cent_mille_us", 1, 100000, 25,
            registres({{4, 63}, {5, 66}, {6, 15}, {7, 0}, {8, 0}, {9, 20}, {10, 0}, {11, 0}}),
            100000, 10, 20},
        cas_echantillon{
            "juste_sous_cent_mille", 1, 99999.95, 250,
            registres({{4, 62}, {5, 66}, {6, 15}, {7, 0}, {8, 0}, {9, 200}, {10, 0}, {11, 0}}),
            99999.9, 100, 200},
        cas_echantillon{
            "moins_d_une_trame_par_transfert", 1, 10, 50,
            registres({{4, 99}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}), 10, 100,
            0},
        cas_echantillon{
            "points_negatifs", 1, 10, -5,
            registres({{4, 99}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}), 10, 100,
            0},
        cas_echantillon{
            "memoire_une_voie", 1, 10, 2147483647,
            registres({{4, 99}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 212}, {10, 255}, {11, 3}}), 10,
            100, 262100},
        cas_echantillon{
            "trois_voies", 3, 10, 100000,
            registres({{4, 99}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 55}, {10, 85}, {11, 1}}), 10,
            99, 87351},
        cas_echantillon{
            "huit_voies_lentes", 8, 500000, 40000,
            registres({{4, 63}, {5, 75}, {6, 76}, {7, 0}, {8, 0}, {9, 255}, {10, 127}, {11, 0}}),
            500000, 8, 32767},
        cas_echantillon{
            "plus_grande_periode", 1, 109951162777.6, 3,
            registres({{4, 255}, {5, 255}, {6, 255}, {7, 255}, {8, 255}, {9, 3}, {10, 0}, {11, 0}}),
            109951162777.6, 1, 3}),
    [](const auto& cas_) { return std::string(cas_.param.nom); });

// Words per transfer and frames per transfer, for every channel count and
// the three period classes.
TEST_F(echantillon, table_des_tailles_de_transfert) {
  ouvrir();
  // Below 100000 us a transfer is the largest multiple of the channel count not above 100, so six
  // channels give 96. This keeps a transfer from ending in the middle of a frame.
  const int t100[] = {100, 100, 99, 100, 100, 96, 98, 96};
  // From 100000 us up to one second the same rule applies with 10 words: three channels give 9.
  const int t10[] = {10, 10, 9, 8, 10, 6, 7, 8};
  for (int nv = 1; nv <= 8; ++nv) {
    std::vector<int> voies;
    std::vector<double> maxima(static_cast<size_t>(nv), 10);
    for (int k = 0; k < nv; ++k) voies.push_back(k);
    ASSERT_EQ(sp5_config_entrees(e, voies.data(), nv, maxima.data(), nv, nullptr, 0), 1);
    // Periods sit on both sides of each boundary, because 100000 and 1000000 us already belong to
    // the slower class. From one second on, a transfer is a single frame of nv words.
    const std::pair<double, int> classes[] = {{10, t100[nv - 1]},    {99999.9, t100[nv - 1]},
                                              {100000, t10[nv - 1]}, {999999.9, t10[nv - 1]},
                                              {1000000, nv},         {5e6, nv}};
    for (const auto& [temps, taille] : classes) {
      ASSERT_EQ(sp5_config_echantillon(e, temps, 1000000), 1);
      EXPECT_EQ(e.taille_transfert, taille) << nv << " voies, " << temps << " us";
      const int f = taille / nv;
      // The integer divisions must run from left to right, since each one drops a remainder. For
      // eight channels at 10 us: 262143 / 8 = 32767 frames, then / 12 = 2730 transfers, then * 12
      // = 32760 points.
      EXPECT_EQ(e.nb_points, 262143 / nv / f * f) << nv << " voies, " << temps << " us";
    }
  }
}

TEST_F(echantillon, refus_dans_l_ordre_sans_rien_changer) {
  ouvrir();
  EXPECT_EQ(sp5_config_echantillon(e, 10, 100), 0);
  EXPECT_STREQ(e.message, "Erreur : entrees non configurees");
  // Every channel dropped as a differential partner.
  const int partenaire[] = {4};
  const int differentielle[] = {0};
  // The input call succeeds with no channel left, so sampling has to test the retained count and
  // not merely whether the inputs were once configured. No maximum is needed, hence the null list
  // with a count of 0.
  ASSERT_EQ(sp5_config_entrees(e, partenaire, 1, nullptr, 0, differentielle, 1), 1);
  EXPECT_EQ(sp5_config_echantillon(e, 10, 100), 0);
  EXPECT_STREQ(e.message, "Erreur : entrees non configurees");

  const int paire[] = {0, 4};
  const double maxima[] = {10, 10};
  ASSERT_EQ(sp5_config_entrees(e, paire, 2, maxima, 2, nullptr, 0), 1);
  ASSERT_EQ(e.periode_min, 2);
  // Exactly the minimum for a pair is allowed; 1.99 below is the first refused value.
  ASSERT_EQ(sp5_config_echantillon(e, 2, 1000), 1);
  EXPECT_EQ(e.periode, 2);  // code 19
  const double periode = e.periode;
  const int points = e.nb_points;
  marquer();
  // The upper limit is tested one step above the largest period that the five code bytes can hold,
  // 109951162777.6. Infinities fall under the ordinary low and high limits, while NaN has a text
  // of its own.
  const std::pair<double, const char*> refus[] = {
      {1.99, "Erreur : periode d'echantillonnage trop faible"},
      {-INF, "Erreur : periode d'echantillonnage trop faible"},
      {NaN, "Erreur : periode d'echantillonnage invalide"},
      {109951162777.7, "Erreur : periode d'echantillonnage trop grande"},
      {1e300, "Erreur : periode d'echantillonnage trop grande"},
      {INF, "Erreur : periode d'echantillonnage trop grande"},
  };
  for (const auto& [temps, message] : refus) {
    EXPECT_EQ(sp5_config_echantillon(e, temps, 10), 0) << temps;
    EXPECT_STREQ(e.message, message) << temps;
  }
  // None of the refused calls reached the unit, so the registers still match the period and point
  // count kept in the record, which the next two lines compare with the values saved beforehand.
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_EQ(e.periode, periode);
  EXPECT_EQ(e.nb_points, points);
}
