// In-process bench for the SP5 driver: a fresh record per test, the simulated
// unit (SP5.dll beside the test program) configured through SP5_SIMULATION
// with a journal of its own, and readers of that journal.
#ifndef TESTS_SP5_BANC_SP5_H
#define TESTS_SP5_BANC_SP5_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "can_etat.h"
#include "temps_exacts.h"
#include "operations_sp5.h"

class banc_sp5 : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the unit with `config` (items after the journal and the rhythm,
  // which default to immediat) and opens it; the test fails unless it opens.
  void ouvrir(const std::string& config = "", const std::string& rythme = "immediat");
  // Loads the unit and returns what sp5_ouvrir returned.
  int ouvrir_sans_verifier(const std::string& config);

  // Journal lines since the last call of marquer() (or since the open).
  std::vector<std::string> journal() const;
  // The same, with the LireFifo lines left out.
  std::vector<std::string> journal_sans_fifo() const;
  // Only "R V" for each EcrireRegistre since the mark.
  std::vector<std::string> ecritures() const;
  void marquer();

  // Waits (bounded) for a background acquisition to end.
  bool attendre_fin(double delai_s = 20.0) const;

  // Inputs 0..nv-1 on the 10 V range, sampling `periode` us for `points`.
  void configurer(int nv, double periode, int points, double maximum = 10);

  // The configured period in tenths of a microsecond, a whole number.
  uint64_t dixiemes() const { return static_cast<uint64_t>(e.periode * 10 + 0.5); }

  std::unique_ptr<etat_can> record_ = std::make_unique<etat_can>();
  etat_can& e = *record_;
  std::string chemin_journal_;
  size_t marque_ = 0;
};

// "R V" for each pair, to compare with ecritures().
std::vector<std::string> registres(std::initializer_list<std::pair<int, int>> paires);

// Splits a journal line into its fields.
std::vector<std::string> champs(const std::string& ligne);

#endif
