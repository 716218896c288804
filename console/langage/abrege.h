// Long replies shortened for a person at a terminal (never in a script's
// output): a list keeps its first and last elements around <<n>>, the count
// of those left out, as the host's Short does.
#ifndef CONSOLE_ABREGE_H
#define CONSOLE_ABREGE_H

#include <string>

namespace console {

// Replies of at most `limite` characters are left as they are.
inline constexpr size_t limite_abrege = 400;

// The reply shortened; `dimensions` receives its shape ("2 x 5000") when it
// is a list.
std::string abreger(const std::string& reponse, std::string* dimensions = nullptr);

}  // namespace console

#endif
