// Fresh memory about to be written from end to end (an acquisition's
// buffers): the system is asked to map it in one go rather than one page
// fault at a time while the samples come in. On Linux a hint (where the
// system cannot, the pages come on first touch as usual); elsewhere each page
// is written once. The content is left undefined either way.
#ifndef PLATFORM_MEMOIRE_MEMOIRE_H
#define PLATFORM_MEMOIRE_MEMOIRE_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels answer EINVAL
#endif
#endif

inline void memoire_peupler(void* debut, std::size_t taille) {
#if defined(__linux__)
  if (debut == nullptr || taille == 0) return;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto masque = static_cast<std::uintptr_t>(page) - 1;
  const auto premier = reinterpret_cast<std::uintptr_t>(debut) & ~masque;
  const auto fin = (reinterpret_cast<std::uintptr_t>(debut) + taille + masque) & ~masque;
  madvise(reinterpret_cast<void*>(premier), fin - premier, MADV_POPULATE_WRITE);
#else
  // Elsewhere (Windows) the pages are touched once now, one write a page,
  // so that the system maps them here rather than under the acquisition.
  if (debut == nullptr || taille == 0) return;
  constexpr std::size_t PAGE = 4096;
  volatile unsigned char* octets = static_cast<volatile unsigned char*>(debut);
  for (std::size_t i = 0; i < taille; i += PAGE) octets[i] = 0;
  octets[taille - 1] = 0;
#endif
}

#endif
