// A console ended by a signal while its driver waits without bound (an
// acquisition whose trigger never comes) takes the driver with it, instead
// of leaving it blocked for good with nobody to answer.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "session_console.h"

namespace {

// Processes whose environment holds `marque` and whose program is `nom`.
std::vector<pid_t> processus_marques(const std::string& marque, const std::string& nom) {
  std::vector<pid_t> trouves;
  DIR* d = opendir("/proc");
  if (!d) return trouves;
  while (dirent* entree = readdir(d)) {
    const std::string pid = entree->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream env("/proc/" + pid + "/environ", std::ios::binary);
    const std::string contenu((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
    if (contenu.find(marque) == std::string::npos) continue;
    std::ifstream commande("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string programme;
    std::getline(commande, programme, '\0');
    if (programme.size() >= nom.size() && programme.compare(programme.size() - nom.size(), nom.size(), nom) == 0)
      trouves.push_back(static_cast<pid_t>(std::stoi(pid)));
  }
  closedir(d);
  return trouves;
}

bool vivant(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return false;
  const auto fin = ligne.rfind(')');
  return fin != std::string::npos && ligne.size() > fin + 2 && ligne[fin + 2] != 'Z';
}

TEST(FinParSignal, LaConsoleTermineeEmporteSonPilote) {
  // The driver is found by its program name; under another pilote (Wine)
  // the process to watch is not the driver itself.
  if (const char* p = std::getenv("ACQUISITION_PILOTE"); p && *p) GTEST_SKIP() << "pilote " << p;
  const std::string marque = "ESSAI_FIN_PAR_SIGNAL=" + std::to_string(getpid());
  session_console::options o;
  // A constant input never crosses the threshold: the trigger never fires.
  o.environnement = {"SP5_SIMULATION=rythme=immediat;e0=constante(1)", marque};
  o.delai_s = 60;
  session_console::session s(o);
  ASSERT_TRUE(s.demarree());
  for (const char* ligne : {"iCanOuvrir[\"SysamSP5\"]", "iCanConfigEntrees[{0}, {10.}, {}]",
                            "iCanConfigTrigger[0, 0, 0., 1, 0, 0, 0]", "iCanConfigEchantillon[10., 1000]"})
    ASSERT_EQ(s.demander(ligne), "1") << ligne;
  ASSERT_TRUE(s.envoyer("iCanAcquerir[]"));
  ASSERT_FALSE(s.lire_ligne(0.3).has_value()) << "the acquisition should still be waiting";

  const auto consoles = processus_marques(marque, "/console");
  const auto pilotes = processus_marques(marque, "/acquisition");
  ASSERT_EQ(consoles.size(), 1u);
  ASSERT_EQ(pilotes.size(), 1u);
  kill(consoles[0], SIGTERM);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (vivant(pilotes[0]) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(vivant(pilotes[0]));
  const auto r = s.terminer();
  EXPECT_EQ(r.statut, 128 + SIGTERM) << r.erreurs;
}

}  // namespace
