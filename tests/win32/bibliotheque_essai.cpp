// A library to load in the tests; each build of it answers its own value, so
// a test can tell which file was loaded.
extern "C" int essai_valeur() { return VALEUR_ESSAI; }
