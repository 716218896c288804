// The functions a driver installs: each DefineExternal[pattern, template, n]
// it sends becomes a definition, and a call that matches the pattern becomes
// CallPacket[n, template] with the pattern's variables put in, as the host
// does it.
#ifndef CONSOLE_MOTIFS_H
#define CONSOLE_MOTIFS_H

#include <optional>
#include <string>
#include <vector>

#include "expression.h"

namespace console {

// One argument of a pattern: x_Head, x_, _Head, x__ (one or more), x___
// (none or more), or a literal expression that must be there as it is.
struct motif_argument {
  enum genre { un, sequence, sequence_vide, litteral };
  genre quoi = un;
  std::string variable;  // empty: none
  std::string tete;      // empty: any head
  expression valeur;     // for `litteral`
};

struct definition {
  std::string nom;  // the head of the pattern
  std::vector<motif_argument> motifs;
  expression modele;  // the argument template, e.g. {a, b}
  expression numero;  // the function number, as received
  // Empty when the pattern and template were understood; otherwise why not,
  // and such a definition never matches.
  std::string erreur;
};

// The definition a DefineExternal expression gives; `erreur` is set when its
// pattern or template is beyond what the console understands.
std::optional<definition> lire_definition(const expression& define_external);

// The pattern of a definition alone, e.g. "iCanEcrire[a_Integer,b_Real]".
definition lire_motif(const std::string& motif, const std::string& modele);

// CallPacket[n, args] for a call that matches the definition; none otherwise.
std::optional<expression> apparier(const definition& d, const expression& appel);

// The first installed definition a call matches, as its CallPacket.
std::optional<expression> apparier(const std::vector<definition>& definitions,
                                   const expression& appel);

}  // namespace console

#endif
