// What the two recording libraries share: the vendor library loaded from
// the program's folder under its renamed file, the trace file, the clock and
// the lock that keeps the trace in the order the calls were made, even with
// the SP5 driver's two threads calling.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "journal.h"
#include "point_entree.h"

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
#if defined(_WIN32)
  // The vendor's library and the trace's handle given away, to be released
  // by whoever may: no lock taken (DLL_PROCESS_DETACH, no thread left in
  // the library), the object itself left as it is.
  void ceder(void*& module, void*& trace);
#endif
  // Entry point i of the description, with the type F (a pointer to the
  // recorder's own entry point of that name): called so that a vendor
  // library built cdecl or stdcall works alike.
  template <class F>
  unite::point_entree<std::remove_pointer_t<F>> point(std::size_t i) const {
    return unite::point_entree<std::remove_pointer_t<F>>(points_[i]);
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

  // The trace file, written at explicit offsets: the lines kept end at
  // `fin`, and a run of empty reads still open is written just after them,
  // again at each read, so that the file holds it whenever the process
  // ends, and the line that follows the run writes over it.
  struct fichier_trace {
#if defined(_WIN32)
    void* poignee = nullptr;  // HANDLE, null when no trace is written
#else
    int descripteur = -1;
#endif
    std::uint64_t fin = 0;
    bool ouvert() const;
    bool ecrire_a(std::uint64_t position, const std::string& octets);
  };

  std::int64_t maintenant_us() const;
  char fil();
  void ouvrir_trace(const std::string& chemin);
  void charger(const std::string& dossier);
  void ecrire_ligne(const std::string& ligne);
  void erreur(const std::string& texte);
  std::string ligne_suite() const;
  void ecrire_suite();
  void vider_suite();

  description d_;
  std::mutex verrou_;
  std::chrono::steady_clock::time_point origine_;
  fichier_trace trace_;
  void* module_ = nullptr;
  std::vector<void (*)()> points_;
  bool chargee_ = false;
  bool premier_connu_ = false;
  std::thread::id premier_;
  suite_vide suite_;
};

// The recorder of one library, made at the first call of any of its entry
// points, once, whichever thread calls first: never in DllMain, where the
// loader's lock is held and loading the vendor's library (whose own DllMain
// may start or wait for threads) is forbidden. On Windows it is never
// destroyed: its trace is on disk after every call, and a DllMain may
// neither take its lock (a thread killed inside the vendor's library may
// hold it) nor free a library; at an unload while the process goes on
// (FreeLibrary) the vendor's library and the trace's handle are handed to
// the system's thread pool, which releases them once the loader's lock is
// given back. On POSIX dlclose destroys it, through liberer.
class instance {
 public:
  explicit instance(description (*d)()) : d_(d) {}
  ~instance();
  instance(const instance&) = delete;
  instance& operator=(const instance&) = delete;

  enregistreur& operator()();
  void liberer();
#if defined(_WIN32)
  // What each recorder's DllMain does: no lock taken, nothing freed. At the
  // unloading of the library while the process goes on (reserve null) the
  // release is queued (above); with the process ending, nothing at all.
  int dll_main(unsigned long raison, void* reserve);
#endif

 private:
  description (*d_)();
  std::once_flag fait_;
  enregistreur* e_ = nullptr;
};

}  // namespace enregistreur
