/*
 * Shortens a reply by reading it as an expression and writing it again with the middle of each
 * long list left out, at every level of nesting.
 */
#include "abrege.h"

#include "expression.h"

namespace console {
namespace {

constexpr size_t garder_debut = 3, garder_fin = 3;

void abreger_dans(const expression& e, std::string& s) {
  if (!e.est_appel("List")) {
    s += ecrire(e);
    return;
  }
  const auto a = e.arguments();
  s += '{';
  // Eight elements or more are cut, so a count never stands for one element alone. Ten give the
  // first three, <<4>>, and the last three.
  const bool long_ = a.size() > garder_debut + garder_fin + 1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (long_ && i == garder_debut) {
      s += "<<" + std::to_string(a.size() - garder_debut - garder_fin) + ">>, ";
      i = a.size() - garder_fin;
    }
    abreger_dans(a[i], s);
    if (i + 1 < a.size()) s += ", ";
  }
  s += '}';
}

// Follows first elements only, so {{1,2,3},{4,5,6}} gives "2 x 3" without checking the other rows.
// Anything but a list gives an empty text.
std::string forme(const expression& e) {
  std::string f;
  const expression* x = &e;
  while (x->est_appel("List")) {
    f += (f.empty() ? "" : " x ") + std::to_string(x->arguments().size());
    if (x->arguments().empty()) break;
    x = &x->arguments()[0];
  }
  return f;
}

}  // namespace

std::string abreger(const std::string& reponse, std::string* dimensions) {
  if (reponse.size() <= limite_abrege) return reponse;
  auto e = lire_expression(reponse);
  // `dimensions` is left untouched here and for short replies.
  if (!e) return reponse.substr(0, limite_abrege - 4) + " ...";
  std::string s;
  abreger_dans(*e, s);
  if (dimensions) *dimensions = forme(*e);
  // Few but long elements can still exceed the limit, hence this second cut.
  if (s.size() > 2 * limite_abrege) s = s.substr(0, 2 * limite_abrege - 4) + " ...";
  return s;
}

}  // namespace console
