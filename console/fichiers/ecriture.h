// The one way the console writes a file for a person (Exporter, Tracer).
// A session file travels between labs and is run as it stands, so a name
// can be anything: the content goes into a new file beside the target, and
// that file takes the target's place only once it is complete, and only
// over a regular file or nothing. A symbolic link is followed (its target
// is replaced, the link stays); a folder or a device, pipe or socket is
// refused; a failure leaves the target as it was and nothing beside it.
// The system's calls behind this are systeme/fichiers_systeme.h's, in a
// POSIX and a Windows form.
#ifndef CONSOLE_ECRITURE_H
#define CONSOLE_ECRITURE_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// Why `nom` cannot name a file as typed (empty, a NUL or another control
// character, a name ending in a separator), in French; none when it can.
std::optional<std::string> nom_refuse(const std::string& nom);

// A system error number (errno) said in French, without accents.
std::string texte_erreur_systeme(int numero);

class fichier_neuf {
 public:
  fichier_neuf() = default;
  ~fichier_neuf();  // a file not put in place is removed
  fichier_neuf(const fichier_neuf&) = delete;
  fichier_neuf& operator=(const fichier_neuf&) = delete;

  // Checks the name and what stands there, then creates the new file
  // beside it (same folder). False with the reason in French.
  bool ouvrir(const std::string& nom, std::string* erreur);
  // Where to write; valid between ouvrir and placer.
  std::FILE* flux() const { return flux_; }
  // Writes `octets` at the end in one write. A write the system refuses
  // (disk full, file too large) keeps its reason: placer then fails with it.
  void ecrire(std::string_view octets);
  // Flushes the content to the disk, closes it and puts it in place of the
  // target. False with the reason; the new file is then removed.
  bool placer(std::string* erreur);
  // Removes the new file; the target stays as it was.
  void abandonner();
  // The name as an absolute path (links not resolved), for the reply.
  const std::string& absolu() const { return absolu_; }

 private:
  std::FILE* flux_ = nullptr;
  std::string temporaire_;  // the new file
  std::string cible_;       // what it replaces: the name, its links followed
  std::string absolu_;
  int numero_ = 0;  // why a write was refused (errno), 0 when none was
};

// A new file of the console's own naming in the system's temporary folder,
// open for writing and reading; removed when the object goes.
class fichier_temporaire {
 public:
  fichier_temporaire() = default;
  ~fichier_temporaire();
  fichier_temporaire(const fichier_temporaire&) = delete;
  fichier_temporaire& operator=(const fichier_temporaire&) = delete;
  bool creer(std::string* erreur);  // false with the reason in French
  std::FILE* flux() const { return flux_; }
  const std::string& nom() const { return nom_; }  // letters, digits, '.', '-' and separators

 private:
  std::FILE* flux_ = nullptr;
  std::string nom_;
};

// Runs `programme` (a full path) with one argument, its standard input
// empty, its standard output on `sortie` and its standard error on
// `erreurs`, and waits for it. Its exit status; none with the reason when
// it could not be started.
std::optional<int> executer_vers(const std::string& programme, const std::string& argument,
                                 std::FILE* sortie, std::FILE* erreurs, std::string* pourquoi);

}  // namespace console

#endif
