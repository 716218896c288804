// Unit libraries that are there but that Windows will not load, for the
// tests of the drivers' loader texts under Wine; each built from this file
// with one definition:
//   BIBLIOTHEQUE_ABSENTE   absente.dll, which exports fonction_absente; the
//                          tests never put it beside the program
//   BIBLIOTHEQUE_VIDE      another absente.dll, without that entry point
//   UNITE_DEPENDANTE       a unit library that imports fonction_absente from
//                          absente.dll (error 126 when that is missing, 127
//                          when it lacks the entry point)
//   UNITE_INIT_ECHOUEE     a unit library whose DllMain refuses the load
//                          (error 1114)
#include <windows.h>

#if defined(BIBLIOTHEQUE_ABSENTE)
extern "C" __declspec(dllexport) int fonction_absente(void) { return 1; }
#elif defined(BIBLIOTHEQUE_VIDE)
extern "C" __declspec(dllexport) int autre_fonction(void) { return 2; }
#elif defined(UNITE_DEPENDANTE)
extern "C" __declspec(dllimport) int fonction_absente(void);
extern "C" __declspec(dllexport) int Present(void) { return fonction_absente(); }
extern "C" __declspec(dllexport) int SystemePresent(void) { return fonction_absente(); }
#elif defined(UNITE_INIT_ECHOUEE)
extern "C" __declspec(dllexport) int Present(void) { return 1; }
extern "C" __declspec(dllexport) int SystemePresent(void) { return 1; }
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD raison, LPVOID) {
  return raison == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
#endif
