// What both OS halves of controle_systeme.h share.
#include "controle_systeme.h"

namespace console::controle {

std::atomic<long> pilote{-1};
std::atomic<void (*)()> reaction_ctrl_c{nullptr};

static_assert(std::atomic<void (*)()>::is_always_lock_free, "read from a signal handler");

}  // namespace console::controle
