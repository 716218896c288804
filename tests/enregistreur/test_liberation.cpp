// What the driver lets go of, looked at from outside: behind the recorders
// (each in front of a simulated unit renamed as the vendor's library), the
// libraries the driver's process has mapped (/proc/PID/maps) and the trace
// files it holds open (/proc/PID/fd), after each line of a session that
// opens, closes, reopens and switches units, with the units present and
// absent. With ACQUISITION_PILOTE naming the Windows program (`wine
// .../acquisition.exe`, whose folder holds the simulated units), the same
// session before the Windows program under Wine, which maps the libraries
// it loads into the same process: the units' libraries without recorders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session_console.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own. Natively: a copy of the driver, both
// recorders under the vendors' file names, both simulated units under the
// renamed ones; the traces are written there too. For Windows: a copy of the
// program and of the simulated units beside it.
struct dossier_programme {
  fs::path chemin;
  std::string pilote;
  bool enregistreurs = true;
  dossier_programme() {
    char modele[] = "/tmp/liberation_XXXXXX";
    chemin = mkdtemp(modele);
    if (const auto w = session_console::pilote_windows_nomme()) {
      enregistreurs = false;
      fs::copy_file(w->programme, chemin / "acquisition.exe");
      for (const char* unite : {"SP5.dll", "SYSAMPCI.dll"})
        fs::copy_file(fs::path(w->programme).parent_path() / unite, chemin / unite);
      pilote = w->lanceur + (chemin / "acquisition.exe").string();
      return;
    }
    const fs::path bin = session_console::dossier_bin();
    fs::copy_file(bin / "acquisition", chemin / "acquisition");
    pilote = (chemin / "acquisition").string();
    for (const char* unite : {"SP5", "SYSAMPCI"}) {
      fs::copy_file(bin.parent_path() / "enregistreur" / (std::string(unite) + ".dll"),
                    chemin / (std::string(unite) + ".dll"));
      fs::copy_file(bin / (std::string(unite) + ".dll"),
                    chemin / (std::string(unite) + "_constructeur.dll"));
    }
  }
  ~dossier_programme() { fs::remove_all(chemin); }
};

// The files of `dossier` the process maps, by name (the program itself left out).
std::set<std::string> charges(pid_t pid, const fs::path& dossier) {
  std::set<std::string> noms;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::string debut = dossier.string() + "/";
  for (std::string ligne; std::getline(maps, ligne);) {
    const auto i = ligne.find(debut);
    if (i == std::string::npos) continue;
    std::string nom = ligne.substr(i + debut.size());
    if (nom != "acquisition" && nom != "acquisition.exe") noms.insert(nom);
  }
  return noms;
}

// The files of `dossier` the process holds open, by name.
std::set<std::string> ouverts(pid_t pid, const fs::path& dossier) {
  std::set<std::string> noms;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path vers = fs::read_symlink(e.path(), ec);
    if (!ec && vers.parent_path() == dossier) noms.insert(vers.filename().string());
  }
  return noms;
}

const std::set<std::string> SP5 = {"SP5.dll", "SP5_constructeur.dll"};
const std::set<std::string> PCI = {"SYSAMPCI.dll", "SYSAMPCI_constructeur.dll"};
const std::set<std::string> RIEN = {};
std::set<std::string> et(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct etape {
  const char* ligne;
  const char* reponse;                  // nullptr: not looked at
  std::set<std::string> bibliotheques;  // mapped after the reply
  std::set<std::string> traces;         // open after the reply
};

struct scenario {
  const char* nom;
  const char* presence;  // the simulated units' presence key
  std::vector<etape> etapes;
};

TEST(Liberation, BibliothequesEtTracesRelacheesApresFermetureEtChangement) {
  const char* const sp5_absente = "\"Erreur : centrale sysamSP5 absente\"";
  const char* const pci_absente = "\"Erreur : carte sysamPCI absente\"";
  const scenario scenarios[] = {
      {"presentes",
       "present=1",
       {
           {"iCanOuvrir[\"SysamSP5\"]", "1", SP5, {"t_sp5.txt"}},
           // Opened again: one handle, given back at the close.
           {"iCanOuvrir[\"SysamSP5\"]", "1", SP5, {"t_sp5.txt"}},
           {"iCanConfigEntrees[{0}, {10.}, {}]", "1", SP5, {"t_sp5.txt"}},
           {"iCanConfigEchantillon[100., 20]", "1", SP5, {"t_sp5.txt"}},
           {"iCanLancer[]", "1", SP5, {"t_sp5.txt"}},
           {"Pause[0.2]", nullptr, SP5, {"t_sp5.txt"}},
           {"iCanFermer[]", "1", RIEN, {}},
           // Switched to the card and back: the unit left is not closed
           // by the switch (its library stays until that unit is closed or
           // opened again), the unit chosen holds one handle of its own.
           {"iCanOuvrir[\"SysamSP5\"]", "1", SP5, {"t_sp5.txt"}},
           {"iCanOuvrir[\"SysamPCI\"]", "1", et(SP5, PCI), {"t_sp5.txt", "t_pci.txt"}},
           {"iCanFermer[]", "1", SP5, {"t_sp5.txt"}},
           {"iCanOuvrir[\"SysamSP5\"]", "1", SP5, {"t_sp5.txt"}},
           {"iCanFermer[]", "1", RIEN, {}},
           {"iCanOuvrir[\"SysamPCI\"]", "1", PCI, {"t_pci.txt"}},
           {"iCanOuvrir[\"SysamPCI\"]", "1", PCI, {"t_pci.txt"}},
           {"iCanConfigEntrees[{0}, {10.}, {}]", "1", PCI, {"t_pci.txt"}},
           {"iCanConfigEchantillon[100., 4]", "1", PCI, {"t_pci.txt"}},
           {"iCanAcquerir[]", "1", PCI, {"t_pci.txt"}},
           {"iCanOuvrir[\"SysamSP5\"]", "1", et(SP5, PCI), {"t_sp5.txt", "t_pci.txt"}},
           {"iCanOuvrir[\"SysamPCI\"]", "1", et(SP5, PCI), {"t_sp5.txt", "t_pci.txt"}},
           {"iCanFermer[]", "1", SP5, {"t_sp5.txt"}},
           {"iCanOuvrir[\"SysamSP5\"]", "1", SP5, {"t_sp5.txt"}},
           {"iCanFermer[]", "1", RIEN, {}},
       }},
      // An open whose unit is absent keeps the library; the close lets it go.
      {"absentes",
       "present=0",
       {
           {"iCanOuvrir[\"SysamSP5\"]", sp5_absente, SP5, {"t_sp5.txt"}},
           {"iCanOuvrir[\"SysamSP5\"]", sp5_absente, SP5, {"t_sp5.txt"}},
           {"iCanFermer[]", "1", RIEN, {}},
           {"iCanOuvrir[\"SysamPCI\"]", pci_absente, PCI, {"t_pci.txt"}},
           {"iCanOuvrir[\"SysamPCI\"]", pci_absente, PCI, {"t_pci.txt"}},
           {"iCanFermer[]", "1", RIEN, {}},
       }},
  };
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.nom);
    dossier_programme d;
    const std::string marque = "LIBERATION_ESSAI=" + d.chemin.string();
    session_console::options o;
    o.pilote = d.pilote;
    o.environnement = {marque, std::string("SP5_SIMULATION=rythme=immediat;") + s.presence,
                       std::string("SYSAMPCI_SIMULATION=rythme=immediat;") + s.presence,
                       "SP5_ENREGISTREMENT=trace=" + (d.chemin / "t_sp5.txt").string(),
                       "SYSAMPCI_ENREGISTREMENT=trace=" + (d.chemin / "t_pci.txt").string()};
    session_console::session console(o);
    ASSERT_TRUE(console.demarree());
    // The first reply: the driver is up and installed.
    ASSERT_EQ(console.demander("1 + 1"), std::optional<std::string>("2"));
    const auto pilotes = session_console::processus_marques(
        marque, d.enregistreurs ? "/acquisition" : "/acquisition.exe");
    ASSERT_EQ(pilotes.size(), 1u);
    const pid_t pid = pilotes[0];
    EXPECT_EQ(charges(pid, d.chemin), RIEN) << "before any open";
    EXPECT_EQ(ouverts(pid, d.chemin), RIEN) << "before any open";
    // Without recorders: the units' libraries alone, and no trace.
    auto vus = [&](const std::set<std::string>& attendus) {
      if (d.enregistreurs) return attendus;
      std::set<std::string> v;
      for (const std::string& n : attendus)
        if (n.find("_constructeur") == std::string::npos) v.insert(n);
      return v;
    };
    for (const etape& e : s.etapes) {
      SCOPED_TRACE(e.ligne);
      const auto reponse = console.demander(e.ligne, 60);
      ASSERT_TRUE(reponse.has_value());
      if (e.reponse) {
        EXPECT_EQ(*reponse, e.reponse);
      }
      EXPECT_EQ(charges(pid, d.chemin), vus(e.bibliotheques));
      EXPECT_EQ(ouverts(pid, d.chemin), d.enregistreurs ? e.traces : RIEN);
    }
    console.terminer();
  }
}

}  // namespace
