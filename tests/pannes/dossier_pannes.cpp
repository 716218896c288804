/*
 * Builds a throwaway program folder, gives the session options that run the driver from it, and
 * reads back what the fault left there. The path is stored only once the driver and both libraries
 * are in place, so an empty path means failure and leaves the destructor nothing to remove. The
 * witness file ties the parts together: its path goes out in PANNES, and its size and content tell
 * whether the fault struck. Running drivers are recognised by their executable's path under /proc,
 * which ties this code to Linux.
 */
#include "dossier_pannes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace pannes_essai {

namespace {

// A hard link where it can be made, a copy otherwise: a symbolic link would
// make the driver find its own folder at the link's target.
bool lier(const std::string& source, const std::string& cible) {
  // link() fails across file systems, for one. The copy then needs chmod, because a file created
  // by a stream has no execute permission.
  if (::link(source.c_str(), cible.c_str()) == 0) return true;
  std::ifstream e(source, std::ios::binary);
  std::ofstream s(cible, std::ios::binary);
  if (!e || !s) return false;
  s << e.rdbuf();
  // Closed before good() is read, so that an error in writing out the last buffered bytes is seen
  // too.
  s.close();
  return s.good() && ::chmod(cible.c_str(), 0755) == 0;
}

// Handles a flat folder only: unlink doesn't remove a subfolder, and rmdir then fails on what is
// left.
void supprimer(const std::string& dossier) {
  if (DIR* d = ::opendir(dossier.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        ::unlink((dossier + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(dossier.c_str());
}

}  // namespace

dossier::dossier() {
  std::string modele = std::string(DOSSIER_PANNES) + "/session.XXXXXX";
  // mkdtemp replaces the X's in `modele` itself, so from here on it holds the real folder name.
  if (::mkdtemp(modele.data()) == nullptr) return;
  const std::string bin = session_console::dossier_bin();
  if (lier(bin + "/acquisition", modele + "/acquisition") &&
      lier(std::string(DOSSIER_PANNES) + "/SP5.dll", modele + "/SP5.dll") &&
      lier(std::string(DOSSIER_PANNES) + "/SYSAMPCI.dll", modele + "/SYSAMPCI.dll")) {
    chemin_ = modele;
  } else {
    // Clears away whatever was linked before the failure, since the destructor won't with
    // `chemin_` empty.
    supprimer(modele);
  }
}

dossier::~dossier() {
  if (!chemin_.empty()) supprimer(chemin_);
}

std::string dossier::relever_temoin() const {
  std::ifstream f(temoin());
  std::stringstream s;
  s << f.rdbuf();
  // This creates the file if it was missing, which is why panne_frappee tests for a size above 0
  // and not for existence.
  std::ofstream(temoin(), std::ios::trunc);
  return s.str();
}

bool dossier::panne_frappee() const {
  struct stat etat;
  return ::stat(temoin().c_str(), &etat) == 0 && etat.st_size > 0;
}

session_console::options dossier::options(const std::string& panne,
                                          const std::string& simulation) const {
  session_console::options o;
  o.pilote = pilote();
  // The witness is appended as one more item, giving for example
  // "point=Present;appel=1;mode=echec;temoin=FOLDER/temoin".
  o.environnement = {"PANNES=" + panne + ";temoin=" + temoin(), "SP5_SIMULATION=" + simulation,
                     "SYSAMPCI_SIMULATION=" + simulation};
  return o;
}

namespace {

// Whether process `pid` runs the program `chemin`.
bool execute(const std::string& pid, const std::string& chemin) {
  char lien[PATH_MAX];
  // readlink adds no terminating NUL, hence the octet kept free for the one written below.
  ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), lien, sizeof lien - 1);
  if (n <= 0) return false;
  lien[n] = '\0';
  return chemin == lien;
}

}  // namespace

long dossier::pilote_en_cours() const {
  long trouve = -1;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  const std::string attendu = pilote();
  while (dirent* e = ::readdir(proc)) {
    char* fin = nullptr;
    long pid = std::strtol(e->d_name, &fin, 10);
    // Only names made wholly of digits are processes; /proc holds other entries as well.
    if (fin == e->d_name || *fin != '\0') continue;
    if (execute(e->d_name, attendu)) {
      trouve = pid;
      break;
    }
  }
  ::closedir(proc);
  return trouve;
}

bool dossier::attendre_sans_pilote(double delai_s) const {
  // One deadline covers the whole wait, even if another driver is found after the first has gone.
  const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(delai_s);
  for (long pid; (pid = pilote_en_cours()) > 0;) {
    // Only that process is watched until it goes, not all of /proc.
    while (execute(std::to_string(pid), pilote())) {
      if (std::chrono::steady_clock::now() >= fin) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

}  // namespace pannes_essai
