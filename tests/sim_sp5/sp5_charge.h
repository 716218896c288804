// Loads build/bin/SP5.dll from the test program's own folder with a given
// SP5_SIMULATION, and unloads it again, so the next load reads a new
// configuration. Plus the few register helpers every test needs.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace essai {

// Gives tests a freshly loaded simulated device and short ways to program it through its registers
// and FIFO. The library is looked for beside the running executable; constructing the wrapper sets
// the configuration variable, loads it and resolves its functions, and destroying it undoes the
// load. Tests then program inputs or load output waveforms, and read words back until enough have
// come or too many calls were empty. Two plain formulas at the end give the expected codes and
// voltages independently of the library.
inline std::string dossier_programme() {
  char chemin[4096];
  const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n <= 0) return ".";
  std::string s(chemin, static_cast<std::size_t>(n));
  return s.substr(0, s.find_last_of('/'));
}

inline std::string chemin_sp5() { return dossier_programme() + "/SP5.dll"; }

// Holds one load of the library, and the function pointers are valid only while it lives. Use one
// at a time: opening a library that is already loaded gives the same copy without loading it anew,
// and the variable is shared by the whole process.
struct sp5 {
  using mot = unsigned short;
  int (*Present)() = nullptr;
  void (*Reset)() = nullptr;
  unsigned char (*LireRegistre)(unsigned char) = nullptr;
  void (*EcrireRegistre)(unsigned char, unsigned char) = nullptr;
  void (*TailleTransfertFifo)(int) = nullptr;
  void (*ViderFifo)() = nullptr;
  int (*LireFifo)(mot*) = nullptr;
  void (*EcrireFifo)(mot*, int) = nullptr;
  void (*RecupereCalibration)() = nullptr;

  explicit sp5(const std::string& configuration) {
    // Must come before dlopen, because the configuration is read at load.
    setenv("SP5_SIMULATION", configuration.c_str(), 1);
    poignee_ = dlopen(chemin_sp5().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!poignee_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    resoudre(Present, "Present");
    resoudre(Reset, "Reset");
    resoudre(LireRegistre, "LireRegistre");
    resoudre(EcrireRegistre, "EcrireRegistre");
    resoudre(TailleTransfertFifo, "TailleTransfertFifo");
    resoudre(ViderFifo, "ViderFifo");
    resoudre(LireFifo, "LireFifo");
    resoudre(EcrireFifo, "EcrireFifo");
    resoudre(RecupereCalibration, "RecupereCalibration");
  }
  ~sp5() {
    dlclose(poignee_);
    unsetenv("SP5_SIMULATION");
  }
  // A copy would close the same handle twice.
  sp5(const sp5&) = delete;
  sp5& operator=(const sp5&) = delete;

  // A field of several registers, least significant byte first.
  void champ(unsigned premier, unsigned nb_octets, std::uint64_t valeur) {
    // Bytes above `nb_octets` are dropped. champ(9, 3, 1000) writes 232, 3 and 0 to registers 9,
    // 10 and 11.
    for (unsigned i = 0; i < nb_octets; ++i)
      EcrireRegistre(static_cast<unsigned char>(premier + i),
                     static_cast<unsigned char>(valeur >> (8 * i)));
  }
  void bits_36(unsigned char mettre, unsigned char effacer = 0) {
    // Reads before writing so that the other bits survive. A bit named in both arguments ends up
    // set, as clearing comes first.
    const unsigned char v = LireRegistre(36);
    EcrireRegistre(36, static_cast<unsigned char>((v & ~effacer) | mettre));
  }

  // Channels (mask), range code per channel, period code, frame count.
  void entrees(unsigned char voies, const std::vector<int>& calibres, std::uint64_t periode,
               std::uint64_t trames, unsigned char differentiel = 0) {
    EcrireRegistre(0, voies);
    EcrireRegistre(12, differentiel);
    std::uint64_t r = 0;
    // Three bits per channel, so eight channels fill the three registers exactly. Codes {1, 2}
    // give 1 + 2 * 8 = 17; channels without a code get 0.
    for (std::size_t c = 0; c < calibres.size() && c < 8; ++c)
      r |= static_cast<std::uint64_t>(calibres[c] & 7) << (3 * c);
    champ(1, 3, r);
    champ(4, 5, periode);
    champ(9, 3, trames);
  }

  // Loads a waveform of codes for output 1 or 2 as a driver does.
  void charger_sortie(int numero, const std::vector<int>& codes, std::uint64_t code_periode,
                      bool repetition) {
    const auto n = static_cast<std::uint32_t>(codes.size());
    // Counts are kept on 18 bits, so a full 262144 codes is written as 0.
    champ(numero == 1 ? 13 : 16, 3, n & 0x3FFFF);
    champ(numero == 1 ? 19 : 24, 5, code_periode);
    const unsigned char bit = numero == 1 ? 1 : 2;
    // Register 76 holds the repeat bit of both outputs; the other one's is kept.
    const unsigned char r76 = LireRegistre(76);
    EcrireRegistre(76, static_cast<unsigned char>(repetition ? (r76 | bit) : (r76 & ~bit)));
    // The outputs share one memory of 262144 words: output 1 fills it from the start, output 2 up
    // to the end. For 1000 codes that is 0..999 or 261144..262143.
    const std::uint32_t debut = numero == 1 ? 0 : (262144 - n) & 0x3FFFF;
    const std::uint32_t fin = numero == 1 ? (n - 1) & 0x3FFFF : 262143;
    champ(70, 3, debut);
    champ(73, 3, fin);
    ViderFifo();
    TailleTransfertFifo(256);
    // The codes go through the FIFO between this 1 and the 0 written at the end; the addresses are
    // set before it.
    EcrireRegistre(69, 1);
    std::vector<mot> tampon(256);
    for (std::size_t i = 0; i < codes.size(); i += 256) {
      const std::size_t k = std::min<std::size_t>(256, codes.size() - i);
      for (std::size_t j = 0; j < k; ++j) tampon[j] = static_cast<mot>(codes[i + j]);
      // A short last block needs its own transfer size first: 600 codes go as 256, 256 and 88.
      if (k < 256) TailleTransfertFifo(static_cast<int>(k));
      EcrireFifo(tampon.data(), static_cast<int>(k));
    }
    EcrireRegistre(69, 0);
  }

  // Reads up to `attendus` words, giving up after `essais` empty calls;
  // the sizes of the deliveries go to `blocs` when given.
  std::vector<mot> lire(std::size_t attendus, int essais = 1000,
                        std::vector<int>* blocs = nullptr) {
    std::vector<mot> mots;
    mot tampon[256];
    int vides = 0;
    // Deliveries are kept whole, so the result can exceed `attendus`. Empty calls add up over the
    // whole read, not just in a row, which bounds the loop when the device stops delivering.
    while (mots.size() < attendus && vides < essais) {
      const int n = LireFifo(tampon);
      if (n <= 0) {
        ++vides;
        continue;
      }
      if (blocs) blocs->push_back(n);
      mots.insert(mots.end(), tampon, tampon + n);
    }
    return mots;
  }

  // The 12-bit code sits in the upper bits of each word; the shift drops the lower four.
  std::vector<int> codes(std::size_t attendus, int essais = 1000) {
    std::vector<int> c;
    for (mot m : lire(attendus, essais)) c.push_back(m >> 4);
    return c;
  }

 private:
  // The cast takes its type from the member passed in, so that member's signature must match the
  // library's function: nothing checks it.
  template <class F>
  void resoudre(F& f, const char* nom) {
    void* p = dlsym(poignee_, nom);
    if (!p) throw std::runtime_error(std::string("dlsym: ") + nom);
    f = reinterpret_cast<F>(p);
  }
  void* poignee_ = nullptr;
};

// The converter model, written out again on the test side.
inline int code_modele(double v, double pleine_echelle) {
  // 2.5 V on a 5 V range gives 1.5 * 2048 = 3072. Positive full scale would give 4096 and is held
  // at 4095.
  if (pleine_echelle == 0) return 2048;
  const double x = std::floor((v / pleine_echelle + 1) * 2048 + 0.5);
  return x < 0 ? 0 : x > 4095 ? 4095 : static_cast<int>(x);
}

inline double tension_code_sortie(int k) { return k / 4095.0 * 20 - 10; }

}  // namespace essai
