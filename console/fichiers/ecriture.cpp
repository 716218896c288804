#include "ecriture.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "fichiers_systeme.h"

namespace fs = std::filesystem;

namespace console {
namespace {

// The system's side of each call is in systeme/fichiers_systeme.h.
using systeme::chemin;
using systeme::creer_exclusif;
using systeme::inscriptible;
using systeme::remplacer;
using systeme::retirer;
using systeme::texte_chemin;

// A new file in `dossier` under a name of the console's own
// (.console-XXXXXXXXXXXX.tmp), never one that exists.
std::FILE* creer_dans(const fs::path& dossier, int mode, fs::path* p, int* numero,
                      const char* ouverture = "wb") {
  std::random_device alea;
  std::mt19937_64 g((static_cast<uint64_t>(alea()) << 32) ^ alea());
  for (int essai = 0; essai < 100; ++essai) {
    char nom[32];
    std::snprintf(nom, sizeof nom, ".console-%012llx.tmp",
                  static_cast<unsigned long long>(g() & 0xffffffffffffULL));
    *p = dossier / nom;
    if (std::FILE* f = creer_exclusif(*p, mode, numero, ouverture)) return f;
    if (*numero != EEXIST) break;
  }
  return nullptr;
}

// Writes what the stream holds down to the disk: the rename that follows
// must not put an empty file in place after a power cut.
bool synchroniser(std::FILE* f, int* numero) {
  if (std::fflush(f) != 0) {
    *numero = errno;
    return false;
  }
  return systeme::vers_le_disque(f, numero);
}

// ---- The rule, on top of those calls. ----

std::string texte_code(const std::error_code& ec) {
  const std::error_condition c = ec.default_error_condition();
  if (c.category() == std::generic_category()) return texte_erreur_systeme(c.value());
  return texte_erreur_systeme(EIO);
}

}  // namespace

std::string texte_erreur_systeme(int numero) {
  switch (numero) {
    case ENOENT:
      return "le dossier n'existe pas";
    case EACCES:
    case EPERM:
      return "permission refusee";
    case EROFS:
      return "systeme de fichiers en lecture seule";
    case ENOSPC:
      return "plus de place sur le disque";
#ifdef EDQUOT
    case EDQUOT:
      return "quota de disque depasse";
#endif
    case ENAMETOOLONG:
      return "nom trop long";
    case ENOTDIR:
      return "un element du chemin n'est pas un dossier";
    case EISDIR:
      return "c'est un dossier";
    case ELOOP:
      return "trop de liens symboliques";
    case EFBIG:
      return "fichier trop grand";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case EEXIST:
      return "un fichier de ce nom existe deja";
    case EINVAL:
      return "nom invalide pour ce systeme";
    case EBUSY:
      return "le fichier est ouvert dans un autre programme (un tableur ?) : le fermer et "
             "recommencer";
    case EIO:
      return "erreur d'entree-sortie du disque";
    default:
      return "erreur du systeme numero " + std::to_string(numero);
  }
}

std::optional<std::string> nom_refuse(const std::string& nom) {
  if (nom.empty()) return "nom de fichier vide";
  for (unsigned char c : nom)
    if (c < 0x20 || c == 0x7f)
      return "nom de fichier refuse : il contient un caractere de controle (code " +
             std::to_string(c) + ")";
  if (systeme::separateur_de_dossier(nom.back()))
    return "nom de fichier refuse : il finit par un separateur de dossier";
  return std::nullopt;
}

fichier_neuf::~fichier_neuf() { abandonner(); }

void fichier_neuf::abandonner() {
  if (flux_) std::fclose(flux_);
  flux_ = nullptr;
  numero_ = 0;
  if (!temporaire_.empty()) retirer(chemin(temporaire_));
  temporaire_.clear();
}

bool fichier_neuf::ouvrir(const std::string& nom, std::string* erreur) {
  abandonner();
  auto refus = [&](const std::string& pourquoi) {
    if (erreur) *erreur = pourquoi;
    return false;
  };
  if (auto pourquoi = nom_refuse(nom)) return refus(*pourquoi);
  if (auto pourquoi = systeme::refus_chemin(nom)) return refus(*pourquoi);
  std::error_code ec;
  const fs::path donne = chemin(nom);
  fs::path absolu = fs::absolute(donne, ec);
  // A Windows path with its \\?\ (or \??\, \\.\) prefix is absolute as
  // typed, and the library's absolute() would put the current drive before
  // it: given back as typed.
  absolu_ = systeme::chemin_prefixe(nom) ? nom : texte_chemin(ec ? donne : absolu.lexically_normal());

  // A link is followed, as opening the name would: its target is what is
  // replaced, and the link stays.
  fs::path p = donne;
  for (int sauts = 0;; ++sauts) {
    const fs::file_status s = fs::symlink_status(p, ec);
    if (ec || !fs::is_symlink(s)) break;
    if (sauts == 40) return refus(texte_erreur_systeme(ELOOP));
    fs::path vers = fs::read_symlink(p, ec);
    if (ec) return refus(texte_code(ec));
    p = vers.is_absolute() ? vers : p.parent_path() / vers;
  }
  if (p.filename().empty() || p.filename() == "." || p.filename() == "..")
    return refus(texte_erreur_systeme(EISDIR));

  int mode = -1;
  const fs::file_status s = fs::status(p, ec);
  if (ec && s.type() != fs::file_type::not_found) return refus(texte_code(ec));
  switch (s.type()) {
    case fs::file_type::not_found:
      break;
    case fs::file_type::regular: {
      int numero = 0;
      if (!inscriptible(p, &mode, &numero))
        return refus(texte_erreur_systeme(numero) + " (fichier protege en ecriture)");
      break;
    }
    case fs::file_type::directory:
      return refus(texte_erreur_systeme(EISDIR));
    default:
      return refus("ce n'est pas un fichier ordinaire (peripherique, tube ou socket)");
  }

  // Beside the target, so that putting it in place is a rename within one
  // file system; a short name, so that a long target name still fits.
  const fs::path dossier = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  int numero = 0;
  fs::path neuf;
  flux_ = creer_dans(dossier, mode, &neuf, &numero);
  if (!flux_) {
    if (numero == ENOENT) return refus("le dossier " + texte_chemin(dossier) + " n'existe pas");
    return refus(texte_erreur_systeme(numero));
  }
  temporaire_ = texte_chemin(neuf);
  cible_ = texte_chemin(p);
  return true;
}

fichier_temporaire::~fichier_temporaire() {
  if (flux_) std::fclose(flux_);
  if (!nom_.empty()) retirer(chemin(nom_));
}

bool fichier_temporaire::creer(std::string* erreur) {
  std::error_code ec;
  const fs::path dossier = fs::temp_directory_path(ec);
  int numero = ENOENT;
  fs::path p;
  if (!ec) flux_ = creer_dans(dossier, -1, &p, &numero, "w+b");
  if (!flux_) {
    if (erreur) *erreur = "fichier temporaire impossible : " + texte_erreur_systeme(numero);
    return false;
  }
  nom_ = texte_chemin(p);
  return true;
}

std::optional<int> executer_vers(const std::string& programme, const std::string& argument,
                                 std::FILE* sortie, std::FILE* erreurs, std::string* pourquoi) {
  std::fflush(sortie);
  std::fflush(erreurs);
  int numero = 0;
  auto statut = systeme::lancer_vers(programme, argument, sortie, erreurs, &numero);
  if (!statut) {
    if (pourquoi)
      *pourquoi = numero == ENOENT ? "programme introuvable : " + programme
                                   : texte_erreur_systeme(numero);
    return std::nullopt;
  }
  // The child wrote through the same open file: the stream's position
  // follows it to the end.
  std::fseek(sortie, 0, SEEK_END);
  return statut;
}

void fichier_neuf::ecrire(std::string_view octets) {
  if (!flux_ || numero_ != 0) return;
  errno = 0;
  if (std::fwrite(octets.data(), 1, octets.size(), flux_) != octets.size())
    numero_ = errno != 0 ? errno : EIO;
}

bool fichier_neuf::placer(std::string* erreur) {
  int numero = numero_;
  bool ok = flux_ && numero == 0 && !std::ferror(flux_) && synchroniser(flux_, &numero);
  if (flux_ && !ok && numero == 0) numero = EIO;
  if (flux_) {
    if (std::fclose(flux_) != 0 && ok) {
      ok = false;
      numero = errno;
    }
    flux_ = nullptr;
  }
  if (ok && !remplacer(chemin(temporaire_), chemin(cible_), &numero)) ok = false;
  if (ok) {
    temporaire_.clear();
    return true;
  }
  abandonner();
  if (erreur) *erreur = texte_erreur_systeme(numero ? numero : EIO);
  return false;
}

}  // namespace console
