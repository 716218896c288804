// SYSAMPCI.dll as a program loads it: its twelve entry points by their plain
// names, its configuration read at each load.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sans_retour.h"

namespace {

std::string chemin_bibliotheque() {
  char chemin[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n <= 0) return {};
  std::string s(chemin, static_cast<std::size_t>(n));
  return s.substr(0, s.find_last_of('/') + 1) + "SYSAMPCI.dll";
}

// Loads the library with `reglages` in its variable; null on failure.
void* charger(const char* reglages) {
  setenv("SYSAMPCI_SIMULATION", reglages, 1);
  return dlopen(chemin_bibliotheque().c_str(), RTLD_NOW | RTLD_LOCAL);
}

TEST(SysampciDll, DouzePointsEntreeParLeurNom) {
  void* dl = charger("rythme=immediat");
  ASSERT_NE(dl, nullptr) << dlerror();
  for (const char* nom :
       {"SystemePresent", "RenvoyerSysteme", "EcrireCalibreEA", "ProgrammerEtatSysteme",
        "ProgrammerDeclenchement", "PreparerAcquisition", "AcquerirTable", "PreparerEmission",
        "EmettreSorties", "EcrireSA_Entier", "LireEA_Entier", "ProgrammerAccesRapide"}) {
    EXPECT_NE(dlsym(dl, nom), nullptr) << nom;
  }
  dlclose(dl);
}

TEST(SysampciDll, ConfigurationRelueAChaqueChargement) {
  for (const char* present : {"1", "0", "1"}) {
    void* dl = charger((std::string("rythme=immediat;present=") + present).c_str());
    ASSERT_NE(dl, nullptr) << dlerror();
    auto systeme_present = reinterpret_cast<int (*)()>(dlsym(dl, "SystemePresent"));
    ASSERT_NE(systeme_present, nullptr);
    EXPECT_EQ(systeme_present(), std::atoi(present));
    dlclose(dl);
  }
}

TEST(SysampciDll, AcquisitionParLesPointsEntree) {
  void* dl = charger("rythme=immediat;e0=constante(-5);e1=constante(2.5)");
  ASSERT_NE(dl, nullptr) << dlerror();
  auto calibre = reinterpret_cast<void (*)(int, int)>(dlsym(dl, "EcrireCalibreEA"));
  auto preparer = reinterpret_cast<void (*)(int, int, double, const unsigned char*, int)>(
      dlsym(dl, "PreparerAcquisition"));
  auto acquerir = reinterpret_cast<void (*)(short*, int*)>(dlsym(dl, "AcquerirTable"));
  ASSERT_TRUE(calibre && preparer && acquerir);
  calibre(1, 2);  // +-5 V
  const unsigned char liste[] = {0, 1, 255};
  short table[7] = {-1, -1, -1, -1, -1, -1, -1};
  int n = 0;
  preparer(3, 1, 10, liste, 0);
  acquerir(table, &n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(table[0], -1);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(table[2 * f + 1], 1024);  // -5 V on 10 V
    EXPECT_EQ(table[2 * f + 2], 3072);  // 2.5 V on 5 V
  }
  dlclose(dl);
}

// What the library writes on standard error while it is loaded with
// SYSAMPCI_SIMULATION as given (null: unset), then unloaded.
std::string erreurs_au_chargement(const char* reglages) {
  if (reglages)
    setenv("SYSAMPCI_SIMULATION", reglages, 1);
  else
    unsetenv("SYSAMPCI_SIMULATION");
  std::FILE* capture = std::tmpfile();
  if (!capture) return "tmpfile";
  std::fflush(stderr);
  const int sauve = dup(2);
  dup2(fileno(capture), 2);
  void* dl = dlopen(chemin_bibliotheque().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl) dlclose(dl);
  std::fflush(stderr);
  dup2(sauve, 2);
  close(sauve);
  unsetenv("SYSAMPCI_SIMULATION");
  std::string texte = dl ? "" : "dlopen a echoue";
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) texte += static_cast<char>(c);
  std::fclose(capture);
  return texte;
}

// Put in the vendor library's place on a lab's machine, the card says once
// per load that it is simulated; a run that configured it says nothing.
TEST(SysampciDll, SansSaVariableDitUneFoisQuElleSimule) {
  const std::string annonce =
      "SYSAMPCI.dll : carte simulee, aucune mesure reelle (SYSAMPCI_SIMULATION non definie)\n";
  EXPECT_EQ(erreurs_au_chargement(nullptr), annonce);
  EXPECT_EQ(erreurs_au_chargement("rythme=immediat"), "");
}

// sans_retour=AcquerirTable: the call journals `Sans_retour AcquerirTable`
// and never returns. Run in a child process, killed once seen stuck.
TEST(SysampciDll, SansRetourAcquerirTableNeRendPasLaMain) {
  const essai::appel_sans_retour r =
      essai::sans_retour_dans_un_enfant("sans_retour_pci", [](const std::string& journal) {
        void* dl = charger(("rythme=immediat;sans_retour=AcquerirTable;journal=" + journal).c_str());
        if (!dl) _exit(3);
        auto present = reinterpret_cast<int (*)()>(dlsym(dl, "SystemePresent"));
        auto acquerir = reinterpret_cast<void (*)(short*, int*)>(dlsym(dl, "AcquerirTable"));
        present();
        short table[16] = {};
        int n = 0;
        acquerir(table, &n);
      });
  EXPECT_FALSE(r.rendu) << "AcquerirTable returned";
  EXPECT_EQ(r.journal, "SystemePresent -> 1\nSans_retour AcquerirTable\n");
}

}  // namespace
