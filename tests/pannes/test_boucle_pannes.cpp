// Every call of every entry point, in turn, misbehaves, SQLite style: for a
// chosen entry point and mode, the session runs again with its 1st, 2nd, 3rd
// ... call failing, delivering nothing, handing out garbage or never
// returning, up to the number of calls the faultless session makes, and once
// more, when the fault must not strike. Each session (open, inputs, trigger,
// sampling, blocking acquisition, background acquisition followed with
// CanPaquet, outputs, acquisition with outputs, direct reading and writing,
// close, Uninstall) must end cleanly, every reply be a number, a matrix or a
// clear text, and no frame be invented: the times are those of the session
// without a fault, and so are the voltages when the fault cannot change what
// the unit converts (every acquisition of the session converts the same
// signals from time 0, so any acquisition's frames can be compared with the
// first one of the faultless session).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dossier_pannes.h"
#include "reponses.h"
#include "session_console.h"

namespace {

using pannes_essai::matrice;
using pannes_essai::valeur;

// A reply that takes longer than this is a call that does not come back.
// Every reply comes within milliseconds in immediate rhythm, except, once a
// call is stuck inside the library, one that waits for the unit's lock: that
// wait has its own bound, which the longer limit leaves room for.
constexpr double attente_courte_s = 1.5;
constexpr double attente_verrou_s = 2.5;
// A driver asked to end (SIGTERM, as the icon window's close) is gone within this.
constexpr double attente_fin_s = 3.0;

constexpr int nb_voies = 3;
constexpr int nb_trames = 99;  // three whole transfers of 33 frames on the SP5

std::string valeurs_sortie() {
  std::string texte = "{";
  for (int i = 0; i < nb_trames; ++i) texte += (i ? ", " : "") + std::to_string(i % 10) + ".";
  return texte + "}";
}

enum class genre { ordre, entrees, temps, suivre, lecture };

struct etape {
  std::string nom;
  std::string ligne;  // suivre: none, the test asks CanPaquet itself
  genre g;
};

std::vector<etape> etapes(const std::string& unite) {
  const std::string sorties = valeurs_sortie();
  return {
      {"ouvrir", "iCanOuvrir[\"" + unite + "\"]", genre::ordre},
      {"config_entrees", "iCanConfigEntrees[{0, 1, 2}, {10., 2., 5.}, {}]", genre::ordre},
      {"config_trigger", "iCanConfigTrigger[1, 0, 0., 1, 0, 0, 0]", genre::ordre},
      {"config_echantillon", "iCanConfigEchantillon[10., " + std::to_string(nb_trames) + "]",
       genre::ordre},
      {"acquerir", "iCanAcquerir[]", genre::ordre},
      {"entrees_1", "CanEntrees[]", genre::entrees},
      {"temps_1", "CanTemps[]", genre::temps},
      {"lancer", "iCanLancer[]", genre::ordre},
      {"suivre_1", "", genre::suivre},
      {"config_sortie", "iCanConfigSortie[1, 20., {0., 1., 2., 3.}, 1]", genre::ordre},
      {"declencher", "iCanDeclencherSorties[1, 0]", genre::ordre},
      {"stopper", "iCanStopperSorties[1, 0]", genre::ordre},
      {"acquerir_avec_sorties", "iCanAcquerirAvecSorties[" + sorties + ", {}]", genre::ordre},
      {"entrees_2", "CanEntrees[]", genre::entrees},
      {"temps_2", "CanTemps[]", genre::temps},
      {"lancer_avec_sorties", "iCanLancerAvecSorties[" + sorties + ", {}]", genre::ordre},
      {"suivre_2", "", genre::suivre},
      {"activer_lecture", "iCanActiverLecture[{0, 3}, 0]", genre::ordre},
      {"lire", "iCanLire[]", genre::lecture},
      {"desactiver_lecture", "iCanDesactiverLecture[]", genre::ordre},
      {"ecrire", "iCanEcrire[1, 2.5, 0, 0.]", genre::ordre},
      {"fermer", "iCanFermer[]", genre::ordre},
  };
}

// What one session printed.
struct deroulement {
  std::map<std::string, std::string> reponses;  // by step; suivre: absent
  std::map<std::string, matrice> suivis;        // suivre: the packets end to end
  std::vector<std::string> problemes;           // found while it ran
  std::string bloquee;                          // the step whose reply never came
  bool fin_sur_demande = false;                 // then the driver ended when asked
  std::string fin;                              // reply to Uninstall[]
  int statut = -1;                              // the console's
  std::string erreurs;
};

std::string temps_ecoule(std::chrono::steady_clock::time_point depuis) {
  return std::to_string(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - depuis).count());
}

// CanPaquet from frame 1 until all the frames the faultless session had are
// in, or nothing more comes: packets must follow each other, whole columns
// of 2 x nb_voies rows.
void suivre(session_console::session& s, const std::string& nom, double attente_s, deroulement& d) {
  matrice cumul(2 * nb_voies);
  int suivante = 1, sans_nouveau = 0;
  while (static_cast<int>(cumul[0].size()) < nb_trames && sans_nouveau < 40) {
    const std::string ligne = "CanPaquet[" + std::to_string(suivante) + "]";
    auto r = s.demander(ligne, attente_s);
    if (!r) {
      d.bloquee = nom;
      return;
    }
    auto v = pannes_essai::lire_reponse(*r);
    if (v && v->g == valeur::entier && v->nombre == 0) {
      ++sans_nouveau;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    auto m = v ? pannes_essai::en_matrice(*v) : std::nullopt;
    if (!m || m->size() != 2 * nb_voies || m->front().empty()) {
      d.problemes.push_back(nom + ": " + ligne + " -> " + *r + " (ni 0 ni " +
                            std::to_string(2 * nb_voies) + " lignes de trames)");
      return;
    }
    for (size_t i = 0; i < m->size(); ++i)
      cumul[i].insert(cumul[i].end(), (*m)[i].begin(), (*m)[i].end());
    suivante += static_cast<int>(m->front().size());
    sans_nouveau = 0;
  }
  d.suivis[nom] = cumul;
}

// One session through the fault libraries. When a reply never comes and
// `exiger_fin` is set, the driver is asked to end as a user closing its icon
// window would (SIGTERM), and must be gone within attente_fin_s.
deroulement derouler(const pannes_essai::dossier& dossier, const std::string& unite,
                     const std::string& panne, bool exiger_fin, bool bloque) {
  const double attente_s = bloque ? attente_verrou_s : attente_courte_s;
  deroulement d;
  // The driver of a session ended by force may still be going.
  if (!dossier.attendre_sans_pilote(5.0))
    d.problemes.push_back("pilote de la session precedente toujours la");
  dossier.relever_temoin();
  auto o = dossier.options(panne);
  o.delai_s = 120;
  // A driver that does not end when the console ends it is killed after
  // this, not after the default 20 s; installing takes far less.
  o.arguments = {"--delai", "5"};
  session_console::session s(o);
  if (!s.demarree()) {
    d.problemes.push_back("console non demarree");
    return d;
  }
  // Once a call is stuck inside the library (on the acquisition's thread),
  // one command that needs the unit must still get a reply within the
  // bound of the unit's lock, then CanPaquet (which needs no unit) and the
  // end; the rest of the session would only wait that bound again and again.
  std::vector<etape> a_faire = etapes(unite);
  bool raccourci = false;
  for (size_t i = 0; i < a_faire.size() && d.bloquee.empty(); ++i) {
    const etape& e = a_faire[i];
    if (bloque && !raccourci && dossier.panne_frappee()) {
      raccourci = true;
      a_faire.resize(i);
      a_faire.push_back({"ecrire_apres_blocage", "iCanEcrire[1, 2.5, 0, 0.]", genre::ordre});
      a_faire.push_back({"paquet_apres_blocage", "CanPaquet[1]", genre::ordre});
      --i;
      continue;
    }
    if (e.g == genre::suivre) {
      suivre(s, e.nom, attente_s, d);
    } else if (auto r = s.demander(e.ligne, attente_s)) {
      d.reponses[e.nom] = *r;
    } else {
      d.bloquee = e.nom;
    }
  }
  if (!d.bloquee.empty()) {
    if (!exiger_fin) return d;  // the session takes the console and the driver with it
    const auto depuis = std::chrono::steady_clock::now();
    const long pid = dossier.pilote_en_cours();
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    d.fin_sur_demande = dossier.attendre_sans_pilote(attente_fin_s);
    if (!d.fin_sur_demande) {
      // The console waits for that reply and reads nothing more: the
      // session takes both with it.
      d.problemes.push_back(d.bloquee + " sans reponse, et pilote toujours la " +
                            temps_ecoule(depuis) + " s apres SIGTERM");
      return d;
    }
    // The call that was waiting gets its reply (an interrupted acquisition's
    // text) or $Failed from the console once the driver is gone.
    if (auto r = s.lire_ligne(1.0)) d.reponses[d.bloquee] = *r;
    auto fin = s.terminer();
    d.statut = fin.statut;
    d.erreurs = fin.erreurs;
    return d;
  }
  if (auto r = s.demander("Uninstall[]", 10.0)) d.fin = *r;
  auto fin = s.terminer();
  d.statut = fin.statut;
  d.erreurs = fin.erreurs;
  return d;
}

// ---- what a reply may be ----

bool tensions_plausibles(const std::vector<double>& ligne) {
  for (double v : ligne)
    if (!std::isfinite(v) || std::fabs(v) > 10.0) return false;
  return true;
}

std::string colonne(const matrice& m, size_t j) {
  std::ostringstream s;
  s.precision(12);
  s << "{";
  for (size_t i = 0; i < m.size(); ++i) s << (i ? ", " : "") << m[i][j];
  return s.str() + "}";
}

// Rows `de` to `a` (excluded) of `m` must be the first columns of those of
// `ref`; the first frame that differs is told.
std::optional<std::string> prefixe(const matrice& m, const matrice& ref, size_t de, size_t a) {
  for (size_t i = de; i < a; ++i)
    for (size_t j = 0; j < m[i].size(); ++j)
      if (m[i][j] != ref[i][j])
        return "trame " + std::to_string(j + 1) + " " + colonne(m, j) + " au lieu de " +
               colonne(ref, j);
  return std::nullopt;
}

void verifier_matrice(const std::string& nom, const matrice& m, const matrice& ref,
                      size_t lignes_temps, bool tensions_fideles,
                      std::vector<std::string>& problemes) {
  if (m.size() != ref.size()) {
    problemes.push_back(nom + ": " + std::to_string(m.size()) + " lignes au lieu de " +
                        std::to_string(ref.size()));
    return;
  }
  if (!m.empty() && m.front().size() > ref.front().size()) {
    problemes.push_back(nom + ": " + std::to_string(m.front().size()) + " trames, plus que les " +
                        std::to_string(ref.front().size()) + " acquises");
    return;
  }
  if (auto p = prefixe(m, ref, 0, lignes_temps)) problemes.push_back(nom + ": temps faux, " + *p);
  for (size_t i = lignes_temps; i < m.size(); ++i)
    if (!tensions_plausibles(m[i]))
      problemes.push_back(nom + ": tension hors des calibres, ligne " + std::to_string(i));
  if (tensions_fideles)
    if (auto p = prefixe(m, ref, lignes_temps, m.size()))
      problemes.push_back(nom + ": trame inventee, " + *p);
}

// Everything wrong with `d`, the faultless session being `ref`.
std::vector<std::string> verifier(const std::string& unite, const deroulement& d,
                                  const deroulement& ref, bool tensions_fideles) {
  std::vector<std::string> problemes = d.problemes;
  std::map<std::string, size_t> trames;  // per acquisition, from CanEntrees / CanTemps
  for (const auto& e : etapes(unite)) {
    if (e.g == genre::suivre) {
      auto it = d.suivis.find(e.nom);
      if (it != d.suivis.end())
        verifier_matrice(e.nom, it->second, ref.suivis.at(e.nom), nb_voies, tensions_fideles,
                         problemes);
      continue;
    }
    auto it = d.reponses.find(e.nom);
    if (it == d.reponses.end()) continue;
    const std::string& texte = it->second;
    auto v = pannes_essai::lire_reponse(texte);
    const std::string quoi = e.nom + ": " + e.ligne + " -> " + texte;
    if (!v) {
      problemes.push_back(quoi + " (illisible)");
      continue;
    }
    if (pannes_essai::est_texte_clair(*v)) continue;
    // The reply to a call the driver was asked to end during may be $Failed:
    // the driver is gone before it could answer.
    if (pannes_essai::est_echec(*v) && e.nom == d.bloquee && d.fin_sur_demande) continue;
    switch (e.g) {
      case genre::ordre:
        if (!est_nombre(*v)) problemes.push_back(quoi + " (ni nombre ni texte clair)");
        break;
      case genre::lecture: {
        auto l = pannes_essai::en_liste(*v);
        auto lref = pannes_essai::en_liste(*pannes_essai::lire_reponse(ref.reponses.at(e.nom)));
        if (!l || l->size() != lref->size() || !tensions_plausibles(*l))
          problemes.push_back(quoi + " (ni texte clair ni " + std::to_string(lref->size()) +
                              " tensions dans les calibres)");
        break;
      }
      case genre::entrees:
      case genre::temps: {
        auto m = pannes_essai::en_matrice(*v);
        if (!m) {
          problemes.push_back(quoi + " (ni matrice ni texte clair)");
          break;
        }
        auto mref = pannes_essai::en_matrice(*pannes_essai::lire_reponse(ref.reponses.at(e.nom)));
        const bool temps = e.g == genre::temps;
        verifier_matrice(e.nom, *m, *mref, temps ? m->size() : 0, tensions_fideles, problemes);
        // CanEntrees and CanTemps of one acquisition tell the same frames.
        const std::string acquisition = e.nom.substr(e.nom.size() - 1);
        const size_t n = m->empty() ? 0 : m->front().size();
        if (auto [t, neuf] = trames.emplace(acquisition, n); !neuf && t->second != n)
          problemes.push_back(quoi + " (" + std::to_string(n) + " trames, l'autre matrice en a " +
                              std::to_string(t->second) + ")");
        break;
      }
      case genre::suivre:
        break;
    }
  }
  for (const char* nom : {"ecrire_apres_blocage", "paquet_apres_blocage"}) {
    auto it = d.reponses.find(nom);
    if (it == d.reponses.end()) continue;
    auto v = pannes_essai::lire_reponse(it->second);
    const bool fini = v && pannes_essai::est_echec(*v) && d.bloquee == nom && d.fin_sur_demande;
    if (!fini && !(v && (est_nombre(*v) || pannes_essai::en_matrice(*v) ||
                         pannes_essai::est_texte_clair(*v))))
      problemes.push_back(std::string(nom) + " -> " + it->second);
  }
  if (d.bloquee.empty()) {
    if (d.fin != "0") problemes.push_back("Uninstall[] -> '" + d.fin + "' au lieu de 0");
    if (d.statut != 0)
      problemes.push_back("console finie avec le statut " + std::to_string(d.statut));
  }
  for (const char* rapport : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                              "runtime error", "a termine", "terminated", "Segmentation"})
    if (d.erreurs.find(rapport) != std::string::npos) {
      problemes.push_back("sortie d'erreur : " + d.erreurs.substr(0, 2000));
      break;
    }
  return problemes;
}

// ---- the faultless session, once per unit ----

struct reference {
  deroulement d;
  std::map<std::string, long long> comptes;  // calls of each entry point
};

const reference& reference_de(const std::string& unite) {
  static std::mutex verrou;
  static std::map<std::string, reference> faites;
  std::lock_guard<std::mutex> garde(verrou);
  auto it = faites.find(unite);
  if (it != faites.end()) return it->second;
  pannes_essai::dossier dossier;
  reference ref;
  const std::string comptes = dossier.chemin() + "/comptes";
  ref.d = derouler(dossier, unite, "comptes=" + comptes, false, false);
  std::ifstream f(comptes);
  std::string nom;
  long long n;
  while (f >> nom >> n) ref.comptes[nom] = n;
  return faites.emplace(unite, std::move(ref)).first->second;
}

// ---- the loops ----

struct cas {
  const char* unite;
  const char* point;
  const char* mode;
  const char* valeur = nullptr;  // dechets: instead of the entry point's default
};

void PrintTo(const cas& c, std::ostream* os) {
  *os << c.unite << " " << c.point << " " << c.mode
      << (c.valeur ? std::string(" ") + c.valeur : "");
}

std::string nom_du_cas(const ::testing::TestParamInfo<cas>& info) {
  std::string n = std::string(info.param.unite == std::string("SysamSP5") ? "SP5" : "PCI") + "_" +
                  info.param.point + "_" + info.param.mode;
  if (info.param.valeur) {
    std::string v = info.param.valeur;
    for (char& c : v)
      if (c == '-') c = 'm';
    n += "_" + v;
  }
  return n;
}

// Faults that change what the unit converts (a register, a range, the
// differential mode): the voltages may then differ from the faultless
// session's, and only their range is checked.
bool tensions_fideles(const std::string& point) {
  static const std::set<std::string> infideles = {"EcrireRegistre", "LireRegistre",
                                                  "EcrireCalibreEA", "ProgrammerEtatSysteme"};
  return infideles.count(point) == 0;
}

// The calls a blocking fault strikes: the first three, the last two and a
// spread between; a blocked session costs seconds.
std::vector<long long> appels_bloques(long long total) {
  std::set<long long> n;
  for (long long i = 1; i <= total; ++i)
    if (i <= 3 || i > total - 2 || i % std::max(1LL, total / 4) == 0) n.insert(i);
  return {n.begin(), n.end()};
}

// What one session with the fault on call n showed.
struct essai {
  long long n = 0;
  bool frappe = false;
  bool sans_reponse = false;
  bool desaccord = false;   // a reply said that the unit sent more than one transfer
  bool hors_plage = false;  // a reply said that the card gave a code no converter gives
  std::vector<std::string> problemes;
};

// The text of an acquisition whose unit delivered more than the transfer the
// driver programmed (a transfer size the unit did not take).
const char* const TEXTE_DESACCORD =
    "Erreur : la centrale a envoye plus de mesures que prevu, acquisition interrompue";
// The text of a direct reading whose code is outside the 12 bits.
const char* const TEXTE_HORS_PLAGE =
    "Erreur : la carte a rendu un code de lecture hors de 0 a 4095";

// Sessions mostly wait (for the console, for a call that does not come
// back, for the driver's watchdog): a few at a time, each from its own
// program folder; those with a blocked call do nothing but wait.
constexpr int sessions_simultanees = 3;
constexpr int sessions_bloquees_simultanees = 8;

void parcourir(const cas& c) {
  const bool bloque = std::string(c.mode) == "bloque";
  const reference& ref = reference_de(c.unite);
  ASSERT_TRUE(ref.d.problemes.empty() && ref.d.bloquee.empty() && ref.d.fin == "0")
      << "la session sans panne ne se deroule pas : " << ref.d.erreurs;
  ASSERT_EQ(ref.d.suivis.size(), 2u);
  const long long total = ref.comptes.count(c.point) ? ref.comptes.at(c.point) : 0;

  // Every call of the faultless session, and one more: the faultless
  // session again, which ends the loop.
  std::vector<long long> appels = bloque ? appels_bloques(total) : std::vector<long long>{};
  if (!bloque)
    for (long long n = 1; n <= total + 1; ++n) appels.push_back(n);
  std::vector<essai> essais(appels.size());
  for (size_t i = 0; i < appels.size(); ++i) essais[i].n = appels[i];
  std::atomic<size_t> prochain{0};
  auto travailler = [&] {
    pannes_essai::dossier dossier;
    for (size_t i; (i = prochain++) < essais.size();) {
      essai& e = essais[i];
      if (dossier.chemin().empty()) {
        e.problemes.push_back("dossier de programme non cree");
        continue;
      }
      std::string panne =
          std::string("point=") + c.point + ";appel=" + std::to_string(e.n) + ";mode=" + c.mode;
      if (c.valeur) panne += std::string(";valeur=") + c.valeur;
      const deroulement d = derouler(dossier, c.unite, panne, true, bloque);
      e.frappe = !dossier.relever_temoin().empty();
      e.sans_reponse = !d.bloquee.empty();
      for (const auto& [nom, texte] : d.reponses) {
        e.desaccord = e.desaccord || texte.find(TEXTE_DESACCORD) != std::string::npos;
        e.hors_plage = e.hors_plage || texte.find(TEXTE_HORS_PLAGE) != std::string::npos;
      }
      e.problemes = verifier(c.unite, d, ref.d, tensions_fideles(c.point));
    }
  };
  std::vector<std::thread> fils;
  for (int k = 0; k < (bloque ? sessions_bloquees_simultanees : sessions_simultanees); ++k)
    fils.emplace_back(travailler);
  for (auto& f : fils) f.join();

  // A failed or garbage code read directly (-1, 65535, -100000) is refused
  // with its text, never decoded into a voltage no range gives.
  const bool code_refuse = std::string(c.point) == "LireEA_Entier" &&
                           (std::string(c.mode) == "echec" || std::string(c.mode) == "dechets");
  std::string attentes, desaccords;
  for (const essai& e : essais) {
    if (e.desaccord) desaccords += " " + std::to_string(e.n);
    const std::string quoi = std::string(c.point) + " appel " + std::to_string(e.n) + " " + c.mode +
                             (c.valeur ? std::string(" ") + c.valeur : "");
    if (e.n <= total && !e.frappe) ADD_FAILURE() << quoi << " : le defaut n'a pas frappe";
    if (e.n > total && e.frappe)
      ADD_FAILURE() << quoi << " : plus d'appels que la session sans panne";
    if (e.sans_reponse) attentes += " " + std::to_string(e.n);
    if (code_refuse && e.n <= total && !e.hors_plage)
      ADD_FAILURE() << quoi << " : le code hors de 0 a 4095 n'a pas ete refuse";
    for (const auto& p : e.problemes) ADD_FAILURE() << quoi << " : " << p;
  }
  ::testing::Test::RecordProperty("appels", static_cast<int>(essais.size()));
  // A transfer size the unit did not take (kept at its 256 words, or a
  // garbage size clamped to it) ends the acquisition that follows with its
  // text, never with frames out of place (those would fail the checks above).
  if (std::string(c.point) == "TailleTransfertFifo" && !bloque && c.valeur == nullptr) {
    EXPECT_FALSE(desaccords.empty())
        << c.mode << " : aucune acquisition n'a dit le desaccord de transfert";
    ::testing::Test::RecordProperty("desaccord", desaccords);
    std::printf("%s %s : desaccord de transfert aux appels%s\n", c.point, c.mode,
                desaccords.c_str());
  }
  if (!attentes.empty()) {
    ::testing::Test::RecordProperty("sans_reponse", attentes);
    std::printf("%s %s : sans reponse aux appels%s\n", c.point, c.mode, attentes.c_str());
  }
}

// A call that does not come back (a wait for a unit that delivers nothing, a
// call stuck inside the library) must give way when the driver is asked to
// end (SIGTERM, the icon window's close).
class pannes : public ::testing::TestWithParam<cas> {};
TEST_P(pannes, chaque_appel) { parcourir(GetParam()); }

std::vector<cas> tous(const char* unite, std::initializer_list<const char*> points,
                      std::initializer_list<const char*> modes) {
  std::vector<cas> v;
  for (const char* p : points)
    for (const char* m : modes) v.push_back({unite, p, m});
  return v;
}

const std::initializer_list<const char*> points_sp5 = {
    "Present",   "Reset",    "LireRegistre", "EcrireRegistre",     "TailleTransfertFifo",
    "ViderFifo", "LireFifo", "EcrireFifo",   "RecupereCalibration"};
const std::initializer_list<const char*> points_pci = {
    "SystemePresent",          "RenvoyerSysteme",     "EcrireCalibreEA", "ProgrammerEtatSysteme",
    "ProgrammerDeclenchement", "PreparerAcquisition", "AcquerirTable",   "PreparerEmission",
    "EmettreSorties",          "EcrireSA_Entier",     "LireEA_Entier",   "ProgrammerAccesRapide"};

std::vector<cas> plus(std::vector<cas> a, const std::vector<cas>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<cas> sans_blocage =
    plus(plus(tous("SysamSP5", points_sp5, {"echec", "rien", "dechets"}),
              tous("SysamPCI", points_pci, {"echec", "rien", "dechets"})),
         {{"SysamSP5", "LireFifo", "dechets", "257"},
          {"SysamSP5", "LireFifo", "dechets", "2147483647"},
          {"SysamSP5", "TailleTransfertFifo", "dechets", "3"},
          {"SysamPCI", "AcquerirTable", "dechets", "2147483647"},
          {"SysamPCI", "AcquerirTable", "dechets", "-5"},
          {"SysamPCI", "LireEA_Entier", "dechets", "-100000"}});

const std::vector<cas> blocages =
    plus(tous("SysamSP5", points_sp5, {"bloque"}), tous("SysamPCI", points_pci, {"bloque"}));

// What the loops found the driver doing wrong, kept apart until it is mended
// (tests/pannes/README.md tells each finding in full). None is left.
const std::vector<cas> constats = {};

std::string cle(const cas& c) {
  return std::string(c.unite) + c.point + c.mode + (c.valeur ? c.valeur : "");
}

std::vector<cas> sauf_constats(const std::vector<cas>& v) {
  std::set<std::string> exclus;
  for (const auto& c : constats) exclus.insert(cle(c));
  std::vector<cas> r;
  for (const auto& c : v)
    if (!exclus.count(cle(c))) r.push_back(c);
  return r;
}

INSTANTIATE_TEST_SUITE_P(toutes, pannes, ::testing::ValuesIn(sauf_constats(sans_blocage)),
                         nom_du_cas);
INSTANTIATE_TEST_SUITE_P(bloquees, pannes, ::testing::ValuesIn(blocages), nom_du_cas);

}  // namespace
