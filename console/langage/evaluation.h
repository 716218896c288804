// What a lab writes to build values, evaluated as the host evaluates it:
// kept names replaced by their values, arithmetic (+ - * / ^), lists, Table,
// Range, the usual functions and those on lists, with the host's types (an
// Integer stays an Integer, a Real makes the result Real, an exact value
// that is neither stays exact, as Sin[1] does), within bounds of size and
// steps. What it cannot evaluate stays as typed, with one line saying why.
#ifndef CONSOLE_EVALUATION_H
#define CONSOLE_EVALUATION_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "expression.h"

namespace console {

struct bornes_calcul {
  // Elements of the lists one expression builds or copies: well above the
  // SP5's memory (262143 samples) and its longest waveform (131071 points),
  // some 200 MB at most.
  size_t elements_max = 1000000;
  // Evaluation steps (one per subexpression evaluated, per element of a
  // list threaded over, per iteration): a few seconds of work at most.
  size_t etapes_max = 10000000;
  // Bytes of the values one expression builds or copies (texts, nodes and
  // packed numbers): a 1 MB text copied a hundred times is refused.
  size_t octets_max = size_t{64} << 20;
};

struct resultat_calcul {
  expression valeur;     // evaluated where it could be
  std::string pourquoi;  // empty, or the first thing left unevaluated and why, in one line
  // The value is a number, or a list of them, exact ones included (1/2,
  // 2 Pi): a plain value, said without a word.
  bool nombres = false;
};

// The value kept under a name; none when the name has none.
using valeurs_gardees = std::function<std::optional<expression>(const std::string&)>;

resultat_calcul calculer(const expression& e, const valeurs_gardees& gardees,
                         const bornes_calcul& bornes = {});

}  // namespace console

#endif
