// Expressions onto the link and back: what the console sends (calls and
// packets built from what the user typed) and what the driver answers.
#ifndef CONSOLE_LIEN_EXPRESSIONS_H
#define CONSOLE_LIEN_EXPRESSIONS_H

#include <optional>
#include <string>

#include "expression.h"
#include "mathlink.h"

namespace console {

// Whether envoyer_expression can send it whole; checked before anything is
// written, so that a refused expression never leaves half a packet behind.
bool transmissible(const expression& e, std::string* erreur);

// Puts one expression on the link (inside the packet being written). False,
// with the reason in *erreur, when it cannot go (an integer beyond 64 bits, a
// compound head, a link in error).
bool envoyer_expression(MLINK lien, const expression& e, std::string* erreur);

// Reads the next expression off the link as a value: a packed array in one
// copy of its block, anything else as a tree. None on a link error or a
// stream beyond profondeur_max.
std::optional<expression> recevoir_expression(MLINK lien);

// The head name of a packet type as MLNextPacket gives it ("ReturnPacket",
// "EvaluatePacket", ...); empty for a type the console does not know.
std::string nom_paquet(int type);

}  // namespace console

#endif
