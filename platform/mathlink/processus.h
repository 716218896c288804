// What processus_posix.cpp and processus_windows.cpp share (hote.cpp).
#ifndef PLATFORM_MATHLINK_PROCESSUS_H
#define PLATFORM_MATHLINK_PROCESSUS_H

#include <string>
#include <vector>

namespace hote {

// The driver's command with the link arguments of `connect` mode appended;
// empty when there is no program or the port is out of range.
std::vector<std::string> commande_du_pilote(const std::vector<std::string>& commande, int port);

}  // namespace hote

#endif
