// Whether the console writes terminal sequences to a console window: only
// where the window reads them once asked, whatever the window answers; and
// a window left as it was found wherever the answer is no.
#include <gtest/gtest.h>

#include "sequences.h"

namespace {

using console::systeme::traitement_terminal;

// A console window's output mode, and what writing ESC 7 to a hidden
// buffer of it does.
struct fenetre {
  bool console = true;           // GetConsoleMode answers
  unsigned long mode = 0x3;      // processed output, wrap at end of line
  bool refuse_le_mode = false;   // Windows before 10: the bit is refused
  bool garde_le_mode = false;    // says yes and keeps the bit off
  int colonne_essai = 0;         // 0 read, 1 or 2 written as text, -1 no buffer
  int essais = 0;

  bool lire_mode(unsigned long* m) {
    if (!console) return false;
    *m = mode;
    return true;
  }
  bool poser_mode(unsigned long m) {
    if (!console || ((m & traitement_terminal) && refuse_le_mode)) return false;
    if (!garde_le_mode) mode = m;
    return true;
  }
  int essai() {
    ++essais;
    return colonne_essai;
  }
};

struct cas {
  const char* nom;
  fenetre f;
  bool lues;
  unsigned long mode_apres;
};

TEST(SequencesConsole, SeulementOuLaFenetreLesLit) {
  auto avec = [](auto changer) {
    fenetre f;
    changer(f);
    return f;
  };
  const cas table[] = {
      {"Windows 10 : le mode pris, la sequence lue", fenetre{}, true, 0x3 | traitement_terminal},
      {"le mode deja mis (Windows Terminal)", avec([](fenetre& f) { f.mode |= traitement_terminal; }),
       true, 0x3 | traitement_terminal},
      {"Windows 7 : le mode refuse", avec([](fenetre& f) { f.refuse_le_mode = true; }), false, 0x3},
      {"le mode dit pris mais reste eteint", avec([](fenetre& f) { f.garde_le_mode = true; }), false,
       0x3},
      {"le mode pris, la sequence ecrite en texte (Wine)",
       avec([](fenetre& f) { f.colonne_essai = 2; }), false, 0x3},
      {"le mode pris, l'ESC ecarte mais le 7 ecrit", avec([](fenetre& f) { f.colonne_essai = 1; }),
       false, 0x3},
      {"le mode deja mis, la sequence ecrite en texte",
       avec([](fenetre& f) {
         f.mode |= traitement_terminal;
         f.colonne_essai = 2;
       }),
       false, 0x3 | traitement_terminal},
      {"pas de tampon pour l'essai : le mode fait foi", avec([](fenetre& f) { f.colonne_essai = -1; }),
       true, 0x3 | traitement_terminal},
      {"pas une fenetre (fichier, tube)", avec([](fenetre& f) { f.console = false; }), false, 0x3},
  };
  for (const cas& c : table) {
    fenetre f = c.f;
    EXPECT_EQ(console::systeme::sequences_lues(f), c.lues) << c.nom;
    EXPECT_EQ(f.mode, c.mode_apres) << c.nom;
  }
}

// The trial is what tells Wine's console from Windows 10's: both take the
// mode and answer it back.
TEST(SequencesConsole, EssaieDesQueLeModeEstLa) {
  fenetre f;
  console::systeme::sequences_lues(f);
  EXPECT_EQ(f.essais, 1);
  fenetre refusee;
  refusee.refuse_le_mode = true;
  console::systeme::sequences_lues(refusee);
  EXPECT_EQ(refusee.essais, 0);
}

}  // namespace
