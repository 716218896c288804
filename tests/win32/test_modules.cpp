// Modules: the program, the libraries it loads (from its own folder only),
// and the stock objects of a window class.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The kernel's link gives the absolute path of the running program whatever argv[0] or the current
// directory says, so the tests compare the module API with an independent source.
std::string programme() { return fs::read_symlink("/proc/self/exe").string(); }
fs::path dossier_programme() { return fs::path(programme()).parent_path(); }

// Gives -1 when the name doesn't resolve, which can't be mistaken for the 1 or 2 the two test
// libraries return.
int valeur_de(HMODULE m) {
  FARPROC p = GetProcAddress(m, "essai_valeur");
  if (p == nullptr) return -1;
  // The detour through void (*)() uses the type GCC accepts as a generic function pointer, so the
  // cast raises no function-type warning.
  return reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(p))();
}

TEST(Modules, LeProgrammeEstLeModuleSansNom) {
  HMODULE soi = GetModuleHandleA(nullptr);
  ASSERT_NE(soi, nullptr);
  EXPECT_EQ(GetModuleHandleA(fs::path(programme()).filename().c_str()), soi);
  EXPECT_EQ(GetModuleHandleA("ml32i3"), nullptr) << "never loaded";
  EXPECT_EQ(GetModuleHandleA("kernel32.dll"), nullptr);
  // Holds whatever the test order within one process, because the loading test further down gives
  // back each reference it takes.
  EXPECT_EQ(GetModuleHandleA("essai_win32.dll"), nullptr) << "not loaded yet";
  EXPECT_TRUE(FreeLibrary(soi)) << "the program stays loaded";
  EXPECT_EQ(GetModuleHandleA(nullptr), soi);
}

TEST(Modules, LeNomDuProgrammeSeCopieBorneEtToujoursTermine) {
  const std::string chemin = programme();
  // Keeps the size 5 case below a real truncation, and distinct from the size n case.
  ASSERT_GT(chemin.size(), 5u);
  // A truncated copy returns the buffer size, a complete one the length without its terminator.
  // For a 20-character path, size 20 stores 19 characters and size 21 stores 20, yet both return
  // 20: only the text tells them apart.
  struct cas {
    DWORD taille;
    DWORD rendu;
    std::string lu;
  };
  const DWORD n = static_cast<DWORD>(chemin.size());
  for (const cas& c :
       {cas{1, 1, ""}, cas{5, 5, chemin.substr(0, 4)}, cas{n, n, chemin.substr(0, n - 1)},
        cas{n + 1, n, chemin}, cas{MAX_PATH * 4, n, chemin}}) {
    // Eight spare bytes follow the announced size; the first must still be 'x' after the call,
    // which shows a terminator written one byte too far.
    std::string tampon(c.taille + 8, 'x');
    EXPECT_EQ(GetModuleFileNameA(nullptr, tampon.data(), c.taille), c.rendu) << c.taille;
    EXPECT_EQ(std::string(tampon.c_str()), c.lu) << c.taille;
    EXPECT_EQ(tampon[c.taille], 'x') << "written past a buffer of " << c.taille;
  }
  // Size 0 leaves no room even for a terminator, so the buffer stays untouched; an unknown handle
  // with a usable buffer empties it instead.
  char t[2] = {'x', 'x'};
  EXPECT_EQ(GetModuleFileNameA(nullptr, t, 0), 0u);
  EXPECT_EQ(t[0], 'x');
  EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(999999), t, 2), 0u);
  EXPECT_EQ(t[0], '\0');
}

TEST(Modules, UneBibliothequeNeSeChargeQueParSonNomDansLeDossierDuProgramme) {
  // This very file loads by its bare name in the next test, so a refusal here is due to the path
  // and not to a missing library.
  const std::string absolu = (dossier_programme() / "essai_win32.dll").string();
  const std::string long_nom(300, 'a');
  for (const char* nom :
       {static_cast<const char*>(nullptr), "", ".", "..", "absente.dll", "../bin/essai_win32.dll",
        "./essai_win32.dll", "sous/essai_win32.dll", "sous\\essai_win32.dll", "essai_win32.dll/",
        absolu.c_str(), long_nom.c_str()}) {
    HMODULE m = LoadLibraryA(nom);
    EXPECT_EQ(m, nullptr) << (nom ? nom : "(null)");
    // Drops a library loaded against expectation, so that one failure doesn't disturb tests
    // expecting it absent.
    if (m) FreeLibrary(m);
  }
}

TEST(Modules, ChargerResoudreEtLibererCompteLesReferences) {
  HMODULE m = LoadLibraryA("essai_win32.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(valeur_de(m), 1);
  EXPECT_EQ(GetProcAddress(m, "absente"), nullptr);
  EXPECT_EQ(GetProcAddress(m, nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr) << "no ordinals";
  EXPECT_EQ(GetModuleHandleA("ESSAI_WIN32.DLL"), m) << "names compare without case, as on Windows";
  EXPECT_EQ(GetModuleHandleA("essai_win32"), m) << ".dll is implied";

  char chemin[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(m, chemin, MAX_PATH), 0u);
  EXPECT_EQ(fs::path(chemin), dossier_programme() / "essai_win32.dll");
  EXPECT_EQ(GetModuleHandleA(chemin), m);

  // Takes a second reference on the same handle. The refused load below adds none and
  // GetModuleHandleA takes none, so exactly two FreeLibrary calls are due: the first leaves the
  // library usable, the second unloads it.
  HMODULE encore = LoadLibraryA("essai_win32");  // NAME means NAME.dll
  EXPECT_EQ(encore, m);
  EXPECT_EQ(LoadLibraryA("essai_win32."), nullptr) << "a trailing dot means no extension";

  // Both libraries export the same function name; getting 2 here while m gives 1 shows that lookup
  // follows the handle.
  HMODULE autre = LoadLibraryA("essai_win32_autre.dll");
  ASSERT_NE(autre, nullptr);
  EXPECT_NE(autre, m);
  EXPECT_EQ(valeur_de(autre), 2);
  EXPECT_TRUE(FreeLibrary(autre));

  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("essai_win32.dll"), m) << "one reference left";
  EXPECT_EQ(valeur_de(m), 1);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("essai_win32.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "essai_valeur"), nullptr) << "a released handle resolves nothing";
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

// What a fresh process loads when someone planted files in its current
// directory and in LD_LIBRARY_PATH.
class Planque : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string modele = (fs::temp_directory_path() / "planque_win32_XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable string, which holds the real name only
    // after this call.
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier = modele;
    // The other library under the name of the real one, and under a name
    // that exists only here.
    fs::copy_file(dossier_programme() / "essai_win32_autre.dll", dossier / "essai_win32.dll");
    fs::copy_file(dossier_programme() / "essai_win32_autre.dll", dossier / "seulement_ici.dll");
  }
  void TearDown() override { fs::remove_all(dossier); }

  // Runs the helper in the planted folder; its exit status and output.
  std::pair<int, std::string> charger(const char* nom) {
    fs::path sortie = dossier / "sortie.txt";
    // The dynamic loader reads LD_LIBRARY_PATH when a program starts, so the planted environment
    // counts only if set before an exec. The child leaves with _exit, which skips the exit
    // handlers and buffered output inherited from the test process; 90 to 92 tell which step
    // failed.
    pid_t p = fork();
    if (p == 0) {
      if (chdir(dossier.c_str()) != 0) _exit(90);
      setenv("LD_LIBRARY_PATH", dossier.c_str(), 1);
      setenv("PATH", dossier.c_str(), 1);
      if (!freopen(sortie.c_str(), "w", stdout)) _exit(91);
      std::string aide = (dossier_programme() / "aide_win32").string();
      execl(aide.c_str(), aide.c_str(), "charger", nom, static_cast<char*>(nullptr));
      _exit(92);
    }
    int statut = 0;
    // The helper must have ended before its output is read, or the line could be missing or
    // partial.
    waitpid(p, &statut, 0);
    std::ifstream f(sortie);
    std::string lu;
    std::getline(f, lu);
    // A child killed by a signal has no exit status and is reported as -1.
    return {WIFEXITED(statut) ? WEXITSTATUS(statut) : -1, lu};
  }
  fs::path dossier;
};

TEST_F(Planque, NiLeDossierCourantNiLdLibraryPathNeFournissentLaBibliotheque) {
  auto [statut, valeur] = charger("essai_win32.dll");
  EXPECT_EQ(statut, 0);
  EXPECT_EQ(valeur, "1") << "the program's folder, not the planted copy";
  // The 3 comes from the helper itself, since failed preparations exit with 90 to 92. The planted
  // copy would have answered 2 above.
  EXPECT_EQ(charger("seulement_ici.dll").first, 3);
}

TEST(Processus, LesSignauxIgnoresAuDepartLeRestent) {
  pid_t p = fork();
  if (p == 0) {
    std::string aide = (dossier_programme() / "aide_win32").string();
    execl(aide.c_str(), aide.c_str(), "ignores", static_cast<char*>(nullptr));
    _exit(92);
  }
  int statut = 0;
  waitpid(p, &statut, 0);
  // WEXITSTATUS means something only after a normal exit, so a helper killed by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(statut));
  EXPECT_EQ(WEXITSTATUS(statut), 0);
}

TEST(Modules, IconesCurseursEtBrossesDuSysteme) {
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), LoadIconA(nullptr, IDI_HAND));
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "MLIcon"), nullptr) << "no resources here";
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(7)), nullptr);
  for (int objet : {WHITE_BRUSH, BLACK_BRUSH, NULL_PEN, 19})
    EXPECT_NE(GetStockObject(objet), nullptr);
  // These values sit just below WHITE_BRUSH (0), just after NULL_PEN (8) and just after 19,
  // probing both ends and the gap.
  for (int objet : {-1, 9, 20}) EXPECT_EQ(GetStockObject(objet), nullptr);
}

}  // namespace
