// The icon window: the program's only face. It stays minimised, and closing
// it asks the program to end.
#include <cstring>

#include "lien.h"

// Builds a title from the executable's file name, creates the minimised window under it, and later
// appends the link's name in parentheses. No message loop runs here: messages reach the window
// procedure when fonction_attente or resultat_lisible dispatches them on the link's thread.
// Closing the window is passed on through the shared flag fin_demandee.
HWND fenetre_icone = nullptr;
HINSTANCE instance_programme = nullptr;

const char* nom_de_fichier(const char* chemin) {
  const char* nom = chemin;
  for (const char* c = chemin; *c; ++c)
    if (*c == '\\' || *c == '/') nom = c + 1;
  return nom;
}

void titre_du_programme(const char* chemin, char titre[TAILLE_TITRE]) {
  const char* nom = nom_de_fichier(chemin);
  size_t longueur = std::strlen(nom);
  // Only the last dot of the file name cuts, so "C:\a.b\c.d.exe" gives "c.d"; a dot in a folder
  // name does not count.
  if (const char* point = std::strrchr(nom, '.')) longueur = static_cast<size_t>(point - nom);
  if (longueur > TAILLE_TITRE - 1) longueur = TAILLE_TITRE - 1;
  std::memcpy(titre, nom, longueur);
  titre[longueur] = '\0';
}

void retitrer_fenetre(HWND fenetre, const char* nom_lien) {
  char titre[TAILLE_TITRE] = "";
  // Room is kept for "(" and ")" after at most 61 characters.
  GetWindowTextA(fenetre, titre, TAILLE_TITRE - 2);
  titre[TAILLE_TITRE - 3] = '\0';
  size_t n = std::strlen(titre);
  titre[n++] = '(';
  // Leaves two places for ")" and the terminator: with a size of 64 and a 6-character title, n is
  // 7 and at most 55 characters of the link's name fit.
  size_t place = TAILLE_TITRE - 2 - n;
  if (nom_lien != nullptr) {
    size_t m = strnlen(nom_lien, place);
    std::memcpy(titre + n, nom_lien, m);
    n += m;
  }
  titre[n++] = ')';
  titre[n] = '\0';
  SetWindowTextA(fenetre, titre);
}

HWND creer_fenetre_icone(HINSTANCE instance, int commande) {
  instance_programme = instance;
  // With 0 no window is made, but the instance is already recorded.
  if (commande == 0) return nullptr;

  // Null unless that library is already loaded, since this call loads nothing; the system's
  // application icon then serves.
  HMODULE module_ml = GetModuleHandleA("ml32i3");

  char chemin[TAILLE_CHEMIN] = "";
  GetModuleFileNameA(nullptr, chemin, TAILLE_CHEMIN);
  chemin[TAILLE_CHEMIN - 1] = '\0';  // older systems do not terminate a cut name
  char titre[TAILLE_TITRE];
  titre_du_programme(chemin, titre);

  WNDCLASSA classe{};
  classe.style = 0;
  classe.lpfnWndProc = procedure_fenetre_icone;
  classe.cbClsExtra = 0;
  classe.cbWndExtra = 0;
  classe.hInstance = instance;
  classe.hIcon = module_ml ? LoadIconA(module_ml, "MLIcon") : LoadIconA(nullptr, IDI_APPLICATION);
  classe.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  classe.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  classe.lpszMenuName = nullptr;
  classe.lpszClassName = CLASSE_ICONE;
  // A class already registered (a second window in one process) is reused.
  RegisterClassA(&classe);

  HWND fenetre = CreateWindowExA(0, CLASSE_ICONE, titre, WS_MINIMIZE | WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 nullptr, nullptr, instance, nullptr);
  if (fenetre == nullptr) return nullptr;
  ShowWindow(fenetre, SW_MINIMIZE);
  UpdateWindow(fenetre);
  fenetre_icone = fenetre;
  return fenetre;
}

LRESULT CALLBACK procedure_fenetre_icone(HWND fenetre, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      // Makes fonction_attente return nonzero, which stops a blocking link call; the exit status
      // is then 0.
      fin_demandee.store(1);
      return DefWindowProcA(fenetre, message, w, l);
    case WM_QUERYOPEN:
      return 0;  // the window stays an icon
    default:
      return DefWindowProcA(fenetre, message, w, l);
  }
}
