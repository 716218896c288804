// systeme.h on POSIX.
#include <unistd.h>

#include <climits>

#include "systeme.h"

namespace console::systeme {

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

// readlink adds no closing zero, so the string is built from the length n; where the link can't be
// read, argv0 stands in. "/opt/x/console" gives "/opt/x" and a bare "console" gives ".";
// "/console" gives an empty folder, to which pilote_a_cote still adds a usable "/acquisition".
std::string dossier_programme(const std::string& argv0) {
  char lien[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", lien, sizeof lien - 1);
  std::string c = n > 0 ? std::string(lien, static_cast<size_t>(n)) : argv0;
  size_t barre = c.rfind('/');
  return barre == std::string::npos ? std::string(".") : c.substr(0, barre);
}

std::string pilote_a_cote(const std::string& dossier) { return dossier + "/acquisition"; }

bool terminal(int flux) { return isatty(flux) != 0; }

void preparer_flux() {}
void remettre_page_de_code() {}

bool sequences_terminal() { return true; }

// -1 sends the caller to reading the stream itself; the string is left untouched.
int lire_ligne_console(std::string*) { return -1; }
bool a_l_invite() { return false; }
void abandonner_ligne() {}

void ecrire(std::FILE* flux, std::string_view texte) {
  std::fwrite(texte.data(), 1, texte.size(), flux);
}

std::FILE* ouvrir(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

const char* const fin_de_saisie = nullptr;
const char* const origine_gnuplot = nullptr;

}  // namespace console::systeme
