// What the two recording libraries share: the vendor library loaded from
// the program's folder under its renamed file, the trace file, the clock and
// the lock that keeps the trace in the order the calls were made, even with
// the SP5 driver's two threads calling.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "journal.h"

namespace enregistreur {

struct description {
  const char* unite;                     // "SP5": the trace's first line names it
  const char* variable;                  // configuration: "SP5_ENREGISTREMENT"
  const char* bibliotheque;              // the vendor's renamed library: "SP5_constructeur.dll"
  const char* trace_defaut;              // beside the program when no trace=FILE is set
  std::vector<std::string_view> points;  // the entry points, all required
};

class enregistreur {
 public:
  explicit enregistreur(const description& d);
  ~enregistreur();
  enregistreur(const enregistreur&) = delete;
  enregistreur& operator=(const enregistreur&) = delete;

  // The vendor library and every entry point were found: calls are
  // forwarded. Otherwise the recorder stands for an absent library.
  bool chargee() const { return chargee_; }
  // The process ends (Windows: DLL_PROCESS_DETACH with the process going):
  // the vendor's library is then left to the system, not released from
  // under the loader.
  void fin_du_processus() { fin_du_processus_ = true; }
#if defined(_WIN32)
  // What each recorder's DllMain answers (TRUE or FALSE): without the
  // vendor's library it refuses to load, so that the driver reports the
  // library as missing, as it would without us; called before the C
  // runtime's destructors with the process ending (reserve not null), it
  // marks that no library may be released any more.
  int dll_main(unsigned long raison, void* reserve);
#endif
  // Entry point i of the description, cast to its type.
  template <class F>
  F point(std::size_t i) const {
    return reinterpret_cast<F>(points_[i]);
  }

  // One call: holds the recorder's lock from before the vendor is called
  // to the line written, so the trace is in the order the calls happened.
  class appel {
   public:
    explicit appel(enregistreur& e);
    // The call's line (entry point, arguments, results).
    void fin(const simulation::ligne_journal& ligne);
    // A LireFifo that delivered nothing: counted into a run.
    void fin_vide(int resultat);

   private:
    enregistreur& e_;
    std::lock_guard<std::mutex> garde_;
    std::int64_t debut_;
    char fil_;
  };

 private:
  struct suite_vide {
    bool active = false;
    char fil = 'p';
    int resultat = 0;
    std::int64_t nombre = 0;
    std::int64_t debut = 0;
    std::int64_t fin = 0;
  };

  std::int64_t maintenant_us() const;
  char fil();
  void ouvrir_trace(const std::string& chemin);
  void charger(const std::string& dossier);
  void ecrire_ligne(const std::string& ligne);
  void erreur(const std::string& texte);
  void vider_suite();

  description d_;
  std::mutex verrou_;
  std::chrono::steady_clock::time_point origine_;
  std::FILE* trace_ = nullptr;
  void* module_ = nullptr;
  std::vector<void (*)()> points_;
  bool chargee_ = false;
  bool fin_du_processus_ = false;
  bool premier_connu_ = false;
  std::thread::id premier_;
  suite_vide suite_;
};

}  // namespace enregistreur
