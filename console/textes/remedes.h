// What to do about each text the driver can answer: the one table that the
// console prints a remedy from (on standard error, beside the reply) and that
// section 5 of the lab guide, paquet/LISEZMOI.txt, is written from
// (`build/bin/remedes_lisezmoi paquet/LISEZMOI.txt`). A test fails when a text
// of the driver's sources has no entry here, or when the guide holds anything
// else than what the table makes.
#ifndef CONSOLE_REMEDES_H
#define CONSOLE_REMEDES_H

#include <string>
#include <string_view>
#include <vector>

namespace console {

struct remede {
  // The texts as the guide quotes them: N stands for a number the driver
  // fills in, NOM for a name it appends. "$Failed" is the one not quoted.
  std::vector<const char*> textes;
  const char* que_faire;  // French, one paragraph (the guide wraps it)
  // The same for the package that serves the console and the tests, when it
  // differs (it names the console where the host's names Install); null
  // when both say the same. The console prints this one.
  const char* que_faire_console = nullptr;
};

struct groupe_remedes {
  const char* titre;
  std::vector<remede> remedes;
};

const std::vector<groupe_remedes>& remedes();

// Whether a text answered matches a text of the table (N: digits, NOM: any
// name up to the end).
bool correspond(std::string_view modele, std::string_view texte);

// The entry for a text the driver answered (without its quotes); null when
// the table has none.
const remede* trouver_remede(std::string_view texte);

// Section 5 of the guide, from its title to the blank line that ends it:
// both forms, the lines of one only marked @HOTE@ or @CONSOLE@.
std::string section_remedes();
// Where that section lies in the guide's text: its first character and the
// one after it; false when the guide has no such section.
bool situer_section_remedes(std::string_view guide, size_t& debut, size_t& fin);

}  // namespace console

#endif
