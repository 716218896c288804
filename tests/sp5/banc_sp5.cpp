/*
 * Gives each test a journal file of its own and reads back the calls the simulated unit logged
 * there. Opening hands over the path through SP5_SIMULATION; readers then skip the first marque_
 * lines, so a test marks, acts and compares only what its action caused.
 */
#include "banc_sp5.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

void banc_sp5::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string nom = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterised tests have slashes in their names, which would act as directories in the path.
  for (char& c : nom)
    if (c == '/') c = '_';
  chemin_journal_ =
      ::testing::TempDir() + "sp5_" + std::to_string(getpid()) + "_" + nom + ".journal";
  std::remove(chemin_journal_.c_str());
}

void banc_sp5::TearDown() {
  // EXPECT rather than ASSERT: after a timeout the close and the removal below still run.
  EXPECT_TRUE(attendre_fin()) << "background acquisition still running";
  sp5_fermer(e);
  std::remove(chemin_journal_.c_str());
}

int banc_sp5::ouvrir_sans_verifier(const std::string& config) {
  // The unit reads its configuration when its library is loaded, at the open.
  sp5_fermer(e);
  std::remove(chemin_journal_.c_str());
  const std::string valeur = "journal=" + chemin_journal_ + ";" + config;
  setenv("SP5_SIMULATION", valeur.c_str(), 1);
  // Matches the journal just removed, so the lines of the open itself stay readable until
  // marquer() is called.
  marque_ = 0;
  return sp5_ouvrir(e);
}

void banc_sp5::ouvrir(const std::string& config, const std::string& rythme) {
  ASSERT_EQ(ouvrir_sans_verifier("rythme=" + rythme + ";" + config), 1) << e.message;
  marquer();
}

std::vector<std::string> banc_sp5::journal() const {
  std::ifstream f(chemin_journal_);
  std::vector<std::string> lignes;
  std::string ligne;
  // n counts from the top of the file: with marque_ 2 and five lines, the last three are returned.
  for (size_t n = 0; std::getline(f, ligne); ++n)
    if (n >= marque_) lignes.push_back(ligne);
  return lignes;
}

std::vector<std::string> banc_sp5::journal_sans_fifo() const {
  std::vector<std::string> lignes;
  for (const auto& l : journal())
    if (l.rfind("LireFifo", 0) != 0) lignes.push_back(l);
  return lignes;
}

std::vector<std::string> banc_sp5::ecritures() const {
  std::vector<std::string> lignes;
  const std::string tete = "EcrireRegistre ";
  for (const auto& l : journal())
    if (l.rfind(tete, 0) == 0) lignes.push_back(l.substr(tete.size()));
  return lignes;
}

void banc_sp5::marquer() {
  std::ifstream f(chemin_journal_);
  std::string ligne;
  // Recounts from the top, so marking twice in a row is harmless.
  marque_ = 0;
  while (std::getline(f, ligne)) ++marque_;
}

bool banc_sp5::attendre_fin(double delai_s) const {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(delai_s);
  while (e.en_cours.load(std::memory_order_acquire)) {
    // Checked only while running: an acquisition already over gives true even with a zero delay.
    if (std::chrono::steady_clock::now() > fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void banc_sp5::configurer(int nv, double periode, int points, double maximum) {
  std::vector<int> voies;
  std::vector<double> maxima;
  for (int c = 0; c < nv; ++c) {
    voies.push_back(c);
    maxima.push_back(maximum);
  }
  ASSERT_EQ(sp5_config_entrees(e, voies.data(), nv, maxima.data(), nv, nullptr, 0), 1) << e.message;
  // Comes after the inputs, since changing the channel count makes an earlier sampling stale.
  ASSERT_EQ(sp5_config_echantillon(e, periode, points), 1) << e.message;
}

std::vector<std::string> registres(std::initializer_list<std::pair<int, int>> paires) {
  std::vector<std::string> lignes;
  // {36, 1} becomes "36 1".
  for (const auto& [r, v] : paires) lignes.push_back(std::to_string(r) + " " + std::to_string(v));
  return lignes;
}

std::vector<std::string> champs(const std::string& ligne) {
  std::istringstream in(ligne);
  std::vector<std::string> c;
  // "LireRegistre 36 -> 0" yields four fields, the arrow being one.
  std::string mot;
  while (in >> mot) c.push_back(mot);
  return c;
}
