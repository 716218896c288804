// Why an expression came back unevaluated, or why the driver answered
// $Failed, in one line for standard error: what a user needs to type it
// right (the nearest names, the argument count, the kind of an argument and
// how to write it).
#ifndef CONSOLE_EXPLICATIONS_H
#define CONSOLE_EXPLICATIONS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "motifs.h"
#include "configuration_suivie.h"

namespace console {

// The console's own built-ins with the form they take, for `?name` and the
// line said when a call does not match: their texts, in the order of the
// table that runs them (session/commandes.cpp; test_console_commandes
// keeps the two together).
struct forme_console {
  const char* nom;
  const char* forme;
};
const std::vector<forme_console>& formes_console();

// Why `e`, which matched no installed pattern and no built-in, is left
// unevaluated; none when there is nothing to say (a plain value). `gardes`:
// the kept names, offered when an argument is a name without value.
std::optional<std::string> pourquoi_non_evalue(const std::vector<definition>& definitions,
                                               const expression& e,
                                               const std::vector<std::string>& gardes = {});

// Why the driver answered $Failed to `appel` (what the user typed; a
// CallPacket too), when the console can tell.
std::optional<std::string> pourquoi_echec(const std::vector<definition>& definitions,
                                          const expression& appel);

// The line said once before the first prompt at a terminal: how to get help
// and how to leave.
std::string accueil();

// Common slips, one line each saying what was probably meant: a line that
// could not be read because of single quotes or a file name without its
// quotes (Tracer[f.svg]); a call typed with round brackets, which the
// reader takes for a product (Times[iCanOuvrir, "SysamSP5"]).
std::optional<std::string> indice_syntaxe(std::string_view ligne);
std::optional<std::string> indice_parentheses(const std::vector<definition>& definitions,
                                              const expression& tape);

// What the SP5 or the card will really do with a trigger the driver
// accepted (`appel`, iCanConfigTrigger as sent): a threshold at or past the
// ends of the triggering channel's range, a pretrigger or a hysteresis past
// its field. One line each; none when all is as typed.
std::vector<std::string> avis_trigger(const configuration& c, const expression& appel);

// When the SP5 keeps another point count than the configuration asked for
// (whole transfers, its memory), what it keeps and why, in one line; none
// when it keeps the count asked or the unit is not an SP5.
std::optional<std::string> points_gardes(const configuration& c);

// What to do about a text the driver answered (`reponse` as printed, in
// quotes), from the table of remedies, with the number that makes it useful
// where the console knows it from `c` (the minimum period, the expected
// count); none for a reply that is no error text of the table.
// `appel`, when given, is the call answered (for the lengths it sent).
std::optional<std::string> ligne_remede(const std::string& reponse, const configuration& c,
                                        const expression* appel = nullptr);

// A driver gone with the status of a fault that nothing handled (the driver
// said on standard error where): what it means, for the line that says the
// link is broken ("s'est arrete sur une faute ..."), and what to do, from
// the table of remedies. None for any other status.
std::optional<std::string> fin_sur_faute(int statut);
std::optional<std::string> remede_fin_sur_faute(int statut);

// At most `combien` names among `noms` close to `nom` (spelling), nearest
// first.
std::vector<std::string> noms_proches(std::string_view nom, const std::vector<std::string>& noms,
                                      size_t combien = 3);

// How to write `e` as the kind `tete` ("Real", "Integer", "String", "List"),
// when there is an obvious way: 1000 -> 1000., {0.} -> {0}.
std::optional<std::string> ecrire_comme(const expression& e, std::string_view tete,
                                        std::string_view elements = {});

}  // namespace console

#endif
