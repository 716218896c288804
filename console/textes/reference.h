// What each of the driver's nineteen functions takes and answers, kept once:
// `?name` prints it, the feedback on a call that does not match reads the
// kinds of list elements from it, and the function reference of the
// project's README is made from it (reference_readme writes it, a test
// checks that the README holds exactly that).
#ifndef CONSOLE_REFERENCE_H
#define CONSOLE_REFERENCE_H

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct argument_reference {
  const char* nom = "";
  const char* sorte = "";     // "Integer", "Real", "String" or "List"
  const char* elements = "";  // for a List: "Integer" or "Real"; empty otherwise
  const char* unite = "";     // empty when none
  const char* valeurs = "";   // what it means, the values allowed
};

struct fonction_reference {
  const char* nom = "";
  std::vector<argument_reference> arguments;
  const char* role = "";
  const char* reponse = "";
  const char* notes = "";  // empty when none
};

std::span<const fonction_reference> reference();

// A function the console computes itself (Part, Length, Mean, ...): its
// forms and what it gives.
struct calcul_reference {
  const char* nom;
  const char* forme;
  const char* role;
};
std::span<const calcul_reference> calculs_console();
// What `?nom` prints for one of them (Cos finds the row of Sin, whose forms
// name it); none for another name.
std::optional<std::vector<std::string>> aide_calcul(std::string_view nom);
const fonction_reference* trouver_reference(std::string_view nom);

// "iCanConfigEchantillon[temps, nbpoints]"
std::string signature(const fonction_reference& f);

// The help of one function, several lines, as `?name` prints it.
std::vector<std::string> aide(const fonction_reference& f);
// What `?` alone prints: every function with its signature and role, and
// the console's own additions.
std::vector<std::string> aide_generale();

// The README's function reference, in Markdown, between its two markers.
std::string reference_markdown();
inline constexpr std::string_view debut_reference_readme =
    "<!-- reference: made by reference_readme from console/textes/reference.cpp; do not edit by hand -->";
inline constexpr std::string_view fin_reference_readme = "<!-- end of the reference -->";

// Characters, not bytes: the texts are UTF-8 and a guide's accents count
// one each.
size_t largeur_texte(std::string_view s);
// Words of `texte` in lines of at most `largeur` characters, each after
// `retrait`.
void couper(std::vector<std::string>& lignes, std::string_view texte, const std::string& retrait,
            size_t largeur = 100);

}  // namespace console

#endif
