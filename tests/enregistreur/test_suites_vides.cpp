// The recorder's runs of empty reads, in-process: a run is one line, kept
// open at the end of the trace while it grows (rewritten in place at each
// read, so that a driver that dies leaves it counted), and closed by any
// other call, a read from the other thread or a read that answered
// otherwise. No vendor library is needed: the calls are told to the
// recorder as its entry points tell them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "enregistreur.h"
#include "journal.h"

namespace {

// What a line says once its start and duration are left out.
std::string sans_temps(const std::string& ligne) {
  std::istringstream s(ligne);
  std::string t, d;
  s >> t >> d;
  std::string reste;
  std::getline(s, reste);
  return reste.empty() ? reste : reste.substr(1);
}

// The lines after the trace's heading and the recorder's own notes.
std::vector<std::string> appels(const std::string& chemin) {
  std::ifstream f(chemin);
  std::vector<std::string> lignes;
  std::string l;
  std::getline(f, l);  // "enregistreur ESSAI 1"
  while (std::getline(f, l))
    if (l.rfind("chargement ", 0) != 0 && l.rfind("erreur ", 0) != 0) lignes.push_back(sans_temps(l));
  return lignes;
}

// One step of a session as the entry points tell it: an empty read that
// answered `vide`, from the other thread when `autre_fil`, or (`fin`)
// another call.
struct pas {
  int vide;
  bool autre_fil = false;
  const char* fin = nullptr;
};

struct cas {
  const char* nom;
  std::vector<pas> pas_;
  std::vector<std::string> ouverte;  // the trace before the recorder closes
  std::vector<std::string> fermee;   // and once it is gone
};

class SuitesVides : public ::testing::Test {
 protected:
  void SetUp() override {
    char modele[] = "/tmp/suites_vides_XXXXXX";
    const int fd = mkstemp(modele);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(modele);
    chemin = modele;
    setenv("ESSAI_ENREGISTREMENT", ("trace=" + chemin).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ESSAI_ENREGISTREMENT");
    unlink(chemin.c_str());
  }
  std::string chemin;
};

}  // namespace

TEST_F(SuitesVides, ARunIsOneLineClosedByWhatDiffers) {
  const cas table[] = {
      {"one run", {{0}, {0}, {0}}, {"p LireFifo -> 0 x3"}, {"p LireFifo -> 0 x3"}},
      {"another answer starts another run",
       {{0}, {0}, {-1}, {-1}, {0}},
       {"p LireFifo -> 0 x2", "p LireFifo -> -1 x2", "p LireFifo -> 0 x1"},
       {"p LireFifo -> 0 x2", "p LireFifo -> -1 x2", "p LireFifo -> 0 x1"}},
      {"another call closes it",
       {{0}, {0}, {0, false, "Present"}, {0}},
       {"p LireFifo -> 0 x2", "p Present -> 1", "p LireFifo -> 0 x1"},
       {"p LireFifo -> 0 x2", "p Present -> 1", "p LireFifo -> 0 x1"}},
      {"the other thread starts its own",
       {{0}, {0, true}, {0, true}},
       {"p LireFifo -> 0 x1", "a LireFifo -> 0 x2"},
       {"p LireFifo -> 0 x1", "a LireFifo -> 0 x2"}},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.nom);
    unlink(chemin.c_str());
    {
      enregistreur::enregistreur e(enregistreur::description{
          "ESSAI", "ESSAI_ENREGISTREMENT", "absente_essai.dll", "essai.txt", {"Present"}});
      for (const pas& p : c.pas_) {
        const auto un = [&] {
          enregistreur::enregistreur::appel a(e);
          if (p.fin)
            a.fin(simulation::ligne_journal(p.fin).resultat(1));
          else
            a.fin_vide(p.vide);
        };
        if (p.autre_fil)
          std::thread(un).join();
        else
          un();
      }
      EXPECT_EQ(appels(chemin), c.ouverte) << "while the recorder is open";
    }
    EXPECT_EQ(appels(chemin), c.fermee) << "once it is closed";
  }
}
