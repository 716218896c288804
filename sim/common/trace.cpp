#include "trace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>

namespace simulation {

namespace {

constexpr unsigned char SORTIE_1 = 9;
constexpr unsigned char FIN_LISTE = 255;
constexpr int LONGUEUR_MAX_LISTE = 10;
// A whole trace is read into memory: beyond this it is refused, not guessed at.
constexpr long long taille_max_trace = 1ll << 31;

// 24 characters hold the longest value (19 digits and a sign), so the conversion cannot run out of
// room. to_chars ignores the locale, which keeps digit grouping out of the trace.
std::string texte_entier(long long v) {
  char tampon[24];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  return std::string(tampon, r.ptr);
}

// The whole field must be a number: "12a" converts to 12 but stops before the end, so it is
// refused, as are "+5", a leading blank and a value beyond 64 bits. After a refusal v may already
// hold the part that was read.
bool entier(std::string_view s, std::int64_t& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool entier_32(std::string_view s, std::int32_t& v) {
  std::int64_t w = 0;
  // Read as 64 bits first, so that 3000000000 is seen as out of range rather than wrapped. v is
  // written on success alone.
  if (!entier(s, w) || w < std::numeric_limits<std::int32_t>::min() ||
      w > std::numeric_limits<std::int32_t>::max())
    return false;
  v = static_cast<std::int32_t>(w);
  return true;
}

// The next field up to a blank (or the end); `s` moves past the blank.
std::string_view champ(std::string_view& s) {
  const auto blanc = s.find(' ');
  const std::string_view c = s.substr(0, blanc);
  // Two blanks in a row yield an empty field, which the number readers refuse. After the last
  // field s is empty, and a single blank at the end of the line leaves the same state.
  s = blanc == std::string_view::npos ? std::string_view() : s.substr(blanc + 1);
  return c;
}

std::string refus_ligne(std::size_t ligne, std::string_view pourquoi) {
  return "ligne " + std::to_string(ligne) + " : " + std::string(pourquoi);
}

// The entry points whose line must carry "->" and at least one result. For the others, incoherence
// refuses any result.
bool a_resultat(std::string_view nom) {
  return nom == "Present" || nom == "LireRegistre" || nom == "LireFifo" ||
         nom == "SystemePresent" || nom == "AcquerirTable" || nom == "LireEA_Entier";
}

// Checks the results of one call against what its entry point returns;
// empty when they fit, else why not.
std::string incoherence(const appel_trace& a) {
  const auto& r = a.resultats;
  if (a.nom == "LireFifo") {
    if (a.repetitions > 0)
      return r.size() == 1 && r[0] <= 0 ? "" : "suite de lectures vides mal formee";
    if (r.empty()) return "LireFifo sans resultat";
    // The first result is the count and the words follow it: "3 10 20 30" has four results for
    // three words. A count of 300 still expects 256 words, the most one read hands over, and zero
    // or a negative count expects none.
    const std::size_t attendus =
        r[0] > 0 ? static_cast<std::size_t>(std::min(r[0], mots_max_fifo)) : 0;
    if (r.size() - 1 != attendus)
      return "LireFifo : " + std::to_string(r.size() - 1) + " mots pour " + std::to_string(r[0]);
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i] < 0 || r[i] > 0xFFFF) return "LireFifo : mot hors de 0..65535";
    return "";
  }
  if (a.repetitions > 0) return "repetition hors de LireFifo";
  if (a.nom == "AcquerirTable") {
    if (r.empty()) return "AcquerirTable sans nombre de trames";
    // Starts at 1 because r[0] is the number of frames, not a table entry. How many entries should
    // follow depends on the prepared list, which this line does not carry, so that is not checked
    // here.
    for (std::size_t i = 1; i < r.size(); ++i)
      if (r[i] < std::numeric_limits<short>::min() || r[i] > std::numeric_limits<short>::max())
        return "AcquerirTable : entree hors de 16 bits";
    return "";
  }
  if (!a_resultat(a.nom)) return r.empty() ? "" : a.nom + " ne rend rien";
  if (r.size() != 1) return a.nom + " rend un seul resultat";
  if (a.nom == "LireRegistre" && (r[0] < 0 || r[0] > 255)) return "registre hors de 0..255";
  return "";
}

// Results are appended to a, so it must come in fresh, with no results or repetitions from another
// line. On refusal a is left partly filled and raison tells why.
bool lire_appel(std::string_view ligne, std::size_t numero,
                const std::vector<std::string_view>& noms, appel_trace& a, std::string& raison) {
  a.ligne = numero;
  std::string_view reste = ligne;
  // Fields are taken strictly in order, each call to champ moving reste on. With both values
  // bounded by temps_max_trace_us, their sum stays far inside 64 bits.
  if (!entier(champ(reste), a.temps_us) || a.temps_us < 0 || a.temps_us > temps_max_trace_us ||
      !entier(champ(reste), a.duree_us) || a.duree_us < 0 || a.duree_us > temps_max_trace_us) {
    raison = refus_ligne(numero, "temps illisible");
    return false;
  }
  const std::string_view fil = champ(reste);
  if (fil != "p" && fil != "a") {
    raison = refus_ligne(numero, "fil inconnu (p ou a)");
    return false;
  }
  a.fil = fil[0];
  // Without an arrow, find gives npos and substr takes the rest of the line as the call. The name
  // is then whatever precedes its first blank.
  const auto fleche = reste.find(" -> ");
  const std::string_view appel = reste.substr(0, fleche);
  std::string_view nom = appel.substr(0, appel.find(' '));
  if (std::find(noms.begin(), noms.end(), nom) == noms.end()) {
    raison = refus_ligne(numero, "point d'entree inconnu '" + std::string(nom.substr(0, 40)) + "'");
    return false;
  }
  a.appel = std::string(appel);
  a.nom = std::string(nom);
  if (fleche != std::string_view::npos) {
    std::string_view resultats = reste.substr(fleche + 4);
    // The body runs at least once, so an arrow with nothing behind it gives an empty field and is
    // refused as an unreadable result.
    for (;;) {
      const std::string_view c = champ(resultats);
      // "-> R xN": the last field of a run of empty reads.
      if (c.size() > 1 && c[0] == 'x' && resultats.empty() && a.resultats.size() == 1) {
        // For "LireFifo -> 0 x5" the first pass stores 0 and the second finds "x5" last on the
        // line, giving 5 repetitions. Anywhere else such a field falls through to the integer
        // reader, which refuses it.
        if (!entier(c.substr(1), a.repetitions) || a.repetitions < 1) {
          raison = refus_ligne(numero, "nombre de lectures vides illisible");
          return false;
        }
        break;
      }
      std::int32_t v = 0;
      if (!entier_32(c, v)) {
        raison = refus_ligne(numero, "resultat illisible '" + std::string(c.substr(0, 40)) + "'");
        return false;
      }
      a.resultats.push_back(v);
      if (resultats.empty()) break;
    }
  } else if (a_resultat(a.nom)) {
    raison = refus_ligne(numero, a.nom + " sans resultat");
    return false;
  }
  const std::string pourquoi = incoherence(a);
  if (!pourquoi.empty()) {
    raison = refus_ligne(numero, pourquoi);
    return false;
  }
  return true;
}

}  // namespace

// Both the recorder and the reader take the line from here, so the comparison is exact:
// "enregistreur SP5 1" for the unit SP5.
std::string ligne_version(std::string_view unite) {
  return "enregistreur " + std::string(unite) + " " + texte_entier(version_trace);
}

// No newline is added, which lets the recorder append " xN" for a run of empty reads before it
// writes the line.
std::string ligne_appel(std::int64_t temps_us, std::int64_t duree_us, char fil,
                        const ligne_journal& appel) {
  std::string s = texte_entier(temps_us);
  s += ' ';
  s += texte_entier(duree_us);
  s += ' ';
  s += fil;
  s += ' ';
  s += appel.texte();
  return s;
}

bool lire_liste_pci(const unsigned char* liste, std::vector<unsigned char>& lus) {
  lus.clear();
  if (liste == nullptr) return false;
  // The bound comes before the end byte: a list without 255 costs ten bytes of reading and returns
  // false with those ten in lus. When 255 is found, it is the last byte of lus.
  for (int i = 0; i < LONGUEUR_MAX_LISTE; ++i) {
    lus.push_back(liste[i]);
    if (liste[i] == FIN_LISTE) return true;
  }
  return false;
}

ligne_journal appel_liste_pci(const char* nom, int n, int m, double periode_us,
                              const unsigned char* liste, int option) {
  std::vector<unsigned char> lus;
  // The answer is ignored on purpose: a list without its end byte is still logged, with the bytes
  // that were read, and a null list is logged as empty.
  lire_liste_pci(liste, lus);
  ligne_journal ligne(nom);
  ligne.entier(n).entier(m).reel(periode_us).octets(lus.data(), lus.size()).entier(option);
  return ligne;
}

void suivi_pci::preparer_acquisition(int nb_trames_, const unsigned char* liste_) {
  std::vector<unsigned char> lus;
  const bool terminee = lire_liste_pci(liste_, lus);
  // Without its end byte (or with a negative count) the layout is unknown:
  // nothing of the table is read.
  acquisition_preparee = terminee && nb_trames_ >= 0;
  nb_trames = acquisition_preparee ? nb_trames_ : 0;
  // A finished list holds at least its 255, so there is a byte to remove. The bytes 1, 9, 255
  // leave two entries per frame.
  if (terminee) lus.pop_back();
  liste = acquisition_preparee ? lus : std::vector<unsigned char>{};
}

void suivi_pci::preparer_emission(int nb_points_) {
  emission_preparee = true;
  nb_points = nb_points_ < 0 ? 0 : nb_points_;
}

std::size_t suivi_pci::largeur() const { return acquisition_preparee ? liste.size() : 0; }

std::vector<short> suivi_pci::sorties(const short* table) const {
  std::vector<short> codes;
  const std::size_t w = largeur();
  if (table == nullptr || w == 0 || std::find(liste.begin(), liste.end(), SORTIE_1) == liste.end())
    return codes;
  // Entry 0 of the table comes before the frames, hence the + 1: with three entries per frame,
  // item 1 of frame 2 is table[2 * 3 + 1 + 1], or table[8]. The caller's table must hold nb_trames
  // * w + 1 entries.
  for (std::size_t f = 0; f < static_cast<std::size_t>(nb_trames); ++f)
    for (std::size_t i = 0; i < w; ++i)
      if (liste[i] == SORTIE_1) codes.push_back(table[f * w + 1 + i]);
  return codes;
}

std::size_t suivi_pci::entrees_remplies(long long nb_trames_acquises) const {
  if (nb_trames_acquises <= 0) return 0;
  // Capped at the prepared count, which sized the table: for 100 frames of 3 entries, an answer of
  // 250 gives 300 entries, not 750. Entry 0 is not counted.
  const auto f = static_cast<std::size_t>(std::min<long long>(nb_trames_acquises, nb_trames));
  return f * largeur();
}

bool lire_trace_texte(std::string_view texte, std::string_view unite,
                      const std::vector<std::string_view>& noms, trace& sortie,
                      std::string& raison) {
  sortie.appels.clear();
  const std::string version = ligne_version(unite);
  std::size_t numero = 0;
  std::size_t section = 0;
  while (!texte.empty()) {
    ++numero;
    const auto fin = texte.find('\n');
    if (fin == std::string_view::npos) {
      raison = refus_ligne(numero, "coupee avant sa fin (trace incomplete)");
      return false;
    }
    std::string_view ligne = texte.substr(0, fin);
    texte.remove_prefix(fin + 1);
    if (ligne.size() > longueur_max_ligne_trace) {
      raison = refus_ligne(numero, "trop longue");
      return false;
    }
    if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);  // edited on Windows
    if (numero == 1) {
      if (ligne != version) {
        // Shown as text: a binary file's bytes would garble the line.
        std::string debut(ligne.substr(0, 60));
        for (char& c : debut)
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        raison = "premiere ligne '" + debut + "' : ce n'est pas une trace de version " +
                 texte_entier(version_trace) + " de " + std::string(unite) + " (attendu '" +
                 version + "')";
        return false;
      }
      continue;
    }
    if (ligne.empty() || ligne.front() == '#') continue;
    if (ligne.starts_with("chargement")) {
      ++section;
      continue;
    }
    if (ligne.starts_with("erreur")) continue;
    appel_trace a;
    if (!lire_appel(ligne, numero, noms, a, raison)) return false;
    a.section = section;
    sortie.appels.push_back(std::move(a));
  }
  if (numero == 0) {
    raison = "trace vide";
    return false;
  }
  return true;
}

bool lire_trace(const std::string& chemin, std::string_view unite,
                const std::vector<std::string_view>& noms, trace& sortie, std::string& raison) {
  // Only a regular file: a device has no end (/dev/zero), and opening a
  // pipe waits for a writer that may never come.
  std::error_code ec;
  const auto sorte = std::filesystem::status(chemin, ec).type();
  if (sorte != std::filesystem::file_type::regular &&
      sorte != std::filesystem::file_type::not_found && !ec) {
    raison = "ce n'est pas un fichier ordinaire";
    return false;
  }
  std::FILE* f = std::fopen(chemin.c_str(), "rb");
  if (!f) {
    raison = "impossible a lire (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  std::string texte;
  char tampon[1 << 16];
  std::size_t n;
  bool trop = false;
  bool premiere_vue = false;
  while ((n = std::fread(tampon, 1, sizeof tampon, f)) > 0) {
    if (static_cast<long long>(texte.size() + n) > taille_max_trace) {
      trop = true;
      break;
    }
    texte.append(tampon, n);
    if (!premiere_vue) {
      // The first line says the trace's unit and version: a file that is
      // not one is refused before the rest of it is read.
      const std::size_t fin = texte.find('\n');
      if (fin == std::string::npos && texte.size() < 4096) continue;
      premiere_vue = true;
      const std::string premiere = texte.substr(0, fin == std::string::npos ? 4096 : fin) + "\n";
      trace essai;
      if (!lire_trace_texte(premiere, unite, noms, essai, raison)) {
        std::fclose(f);
        return false;
      }
    }
  }
  const bool erreur = std::ferror(f) != 0;
  std::fclose(f);
  if (trop) {
    raison = "trop grande";
    return false;
  }
  if (erreur) {
    raison = "erreur de lecture";
    return false;
  }
  return lire_trace_texte(texte, unite, noms, sortie, raison);
}

// The views point at string literals and the vector is static, so the returned reference stays
// good until the program ends.
const std::vector<std::string_view>& points_entree_sp5() {
  static const std::vector<std::string_view> noms{
      "Present",   "Reset",    "LireRegistre", "EcrireRegistre",     "TailleTransfertFifo",
      "ViderFifo", "LireFifo", "EcrireFifo",   "RecupereCalibration"};
  return noms;
}

const std::vector<std::string_view>& points_entree_pci() {
  static const std::vector<std::string_view> noms{
      "SystemePresent",          "RenvoyerSysteme",     "EcrireCalibreEA", "ProgrammerEtatSysteme",
      "ProgrammerDeclenchement", "PreparerAcquisition", "AcquerirTable",   "PreparerEmission",
      "EmettreSorties",          "EcrireSA_Entier",     "LireEA_Entier",   "ProgrammerAccesRapide"};
  return noms;
}

}  // namespace simulation
