// Whether a console window reads terminal sequences (ESC [ K for the
// progress line). Windows 10 from 1511 reads them once the window's
// virtual-terminal processing is on; older windows refuse that mode; and a
// console may take the mode and still write the sequences as text (Wine's
// does), which leaves "[K" on the lab's screen. So the mode is asked for,
// asked back, and a harmless sequence is tried where nobody sees it. Apart
// from the console calls so that the choice is tested without a console.
#ifndef CONSOLE_SEQUENCES_H
#define CONSOLE_SEQUENCES_H

namespace console::systeme {

// ENABLE_VIRTUAL_TERMINAL_PROCESSING, which older SDK headers lack.
constexpr unsigned long traitement_terminal = 0x0004;

// `fenetre` offers bool lire_mode(unsigned long*) and bool
// poser_mode(unsigned long) for the window's output mode, and int essai():
// the cursor's column in a screen buffer of the same console, never shown,
// after ESC 7 (save the cursor, which moves nothing) was written to it with
// the mode on; -1 when no such buffer can be had, and the mode is then
// trusted. Answers whether sequences may be written; where they may not, a
// mode it turned on is put back as it found it.
template <class Fenetre>
bool sequences_lues(Fenetre& fenetre) {
  unsigned long mode = 0;
  if (!fenetre.lire_mode(&mode)) return false;
  const bool deja = (mode & traitement_terminal) != 0;
  if (!deja && !fenetre.poser_mode(mode | traitement_terminal)) return false;
  // Asked back: a console may answer yes and keep the mode off.
  unsigned long lu = 0;
  bool lues = fenetre.lire_mode(&lu) && (lu & traitement_terminal) != 0;
  if (lues) lues = fenetre.essai() <= 0;
  if (!lues && !deja) fenetre.poser_mode(mode);
  return lues;
}

}  // namespace console::systeme

#endif
