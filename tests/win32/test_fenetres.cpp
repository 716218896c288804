// Windows, classes, the message queue and the termination signals.
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace {

// The test runner may have been started with SIGINT or SIGHUP ignored (a
// background job); these tests want the dispositions a program normally has,
// before the first window installs the handlers.
const bool dispositions_ordinaires = [] {
  // This initialiser runs before main, so before any test can create a window. Done later, it
  // would replace the handlers that come with the first window.
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  return true;
}();

// One call of the window procedure, whether the message came through the queue or was sent
// directly.
struct recu {
  HWND fenetre;
  UINT message;
  WPARAM w;
  LPARAM l;
};

// Calls in the order they happened. SetUp empties it, and tests clear it again just before the
// step whose messages they count.
std::vector<recu> journal;
bool refuser_ouverture = false;
void* refuser_creation = nullptr;  // WM_CREATE fails for this parameter
// A copy of the structure, not of the strings it points to: lpszName can be read only while the
// title given by the creator is alive.
CREATESTRUCTA derniere_creation{};

// Records each message before answering it, so a refused creation is in the journal too. WM_USER
// answers w + l, which lets a test check that the result comes back to the caller. Everything
// else, WM_CLOSE included, gets the default handling.
LRESULT procedure_essai(HWND f, UINT m, WPARAM w, LPARAM l) {
  journal.push_back({f, m, w, l});
  switch (m) {
    case WM_CREATE: {
      // The structure behind l is valid only during this message, so it is copied for the test to
      // read afterwards.
      derniere_creation = *reinterpret_cast<const CREATESTRUCTA*>(l);
      // The null test matters: most windows here are created with a null parameter, which would
      // otherwise match an unset refuser_creation and refuse them all.
      bool echec =
          refuser_creation != nullptr && derniere_creation.lpCreateParams == refuser_creation;
      return echec ? -1 : 0;
    }
    case WM_QUERYOPEN:
      return refuser_ouverture ? 0 : DefWindowProcA(f, m, w, l);
    case WM_USER:
      return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
    default:
      return DefWindowProcA(f, m, w, l);
  }
}

constexpr const char* CLASSE = "ClasseEssai";

// Registers the test class once, gives each test an empty journal and queue, and destroys the
// windows it created. Tests that create a window without creer() must add it to creees themselves.
class Fenetres : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (atome != 0) return;  // derived suites share the class
    WNDCLASSA c{};
    c.lpfnWndProc = procedure_essai;
    c.lpszClassName = CLASSE;
    atome = RegisterClassA(&c);
    ASSERT_NE(atome, 0);
  }
  void SetUp() override {
    journal.clear();
    refuser_ouverture = false;
    refuser_creation = nullptr;
    vider_file();
  }
  void TearDown() override {
    // Some tests have already destroyed their window; DestroyWindow then just returns FALSE, which
    // is ignored here. The queue is emptied afterwards so that nothing reaches the next test.
    for (HWND f : creees) DestroyWindow(f);
    vider_file();
  }
  HWND creer(const char* titre = "essai", DWORD style = 0, void* parametre = nullptr) {
    HWND f = CreateWindowExA(0, CLASSE, titre, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, nullptr, parametre);
    // A refused creation returns null and must not enter the list of windows to destroy.
    if (f) creees.push_back(f);
    return f;
  }
  static void vider_file() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  }
  static std::string titre(HWND f) {
    // 256 bytes hold at most 255 characters and the terminator, so longer titles come back cut.
    char t[256];
    GetWindowTextA(f, t, sizeof t);
    return t;
  }
  static inline ATOM atome = 0;
  std::vector<HWND> creees;
};

TEST_F(Fenetres, UneClasseSeDeclareUneFoisParNomQuelleQueSoitLaCasse) {
  WNDCLASSA c{};
  c.lpfnWndProc = procedure_essai;
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  c.lpszClassName = nullptr;
  EXPECT_EQ(RegisterClassA(&c), 0);
  c.lpszClassName = "";
  EXPECT_EQ(RegisterClassA(&c), 0);
  // Names are compared without regard to case, so this is the class the fixture has already
  // registered.
  c.lpszClassName = "classeessai";
  EXPECT_EQ(RegisterClassA(&c), 0) << "already registered as ClasseEssai";
  c.lpszClassName = "SansProcedure";
  c.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassA(&c), 0);

  c.lpfnWndProc = procedure_essai;
  c.lpszClassName = "Passagere";
  ASSERT_NE(RegisterClassA(&c), 0);
  // Another spelling of the name finds the class. Once it is removed, a second removal and a
  // creation both fail.
  EXPECT_TRUE(UnregisterClassA("PASSAGERE", nullptr));
  EXPECT_FALSE(UnregisterClassA("Passagere", nullptr));
  EXPECT_EQ(CreateWindowExA(0, "Passagere", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(Fenetres, LaCreationPasseParWmCreateEtPeutEtreRefusee) {
  EXPECT_EQ(CreateWindowExA(0, "Inconnue", "t", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, nullptr, "t", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);

  // Only the address of this variable is used: it marks the creations that the procedure is to
  // refuse.
  int jeton = 0;
  HWND f = creer("premiere", 0, &jeton);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(derniere_creation.lpCreateParams, &jeton);
  EXPECT_STREQ(derniere_creation.lpszName, "premiere");
  EXPECT_EQ(derniere_creation.x, CW_USEDEFAULT);

  journal.clear();
  refuser_creation = &jeton;
  HWND refusee = creer("refusee", 0, &jeton);
  EXPECT_EQ(refusee, nullptr);
  // A refused window still receives WM_DESTROY after its WM_CREATE, and by the time the call
  // returns its handle no longer names a window.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_FALSE(IsWindow(journal[1].fenetre));

  // The atom returned by the registration works in place of the class name.
  HWND par_atome = CreateWindowExA(0, MAKEINTATOM(atome), "atome", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
  ASSERT_NE(par_atome, nullptr);
  creees.push_back(par_atome);
}

TEST_F(Fenetres, LeTitreSeLitDansUnTamponBorne) {
  HWND f = creer("abcdef");
  ASSERT_NE(f, nullptr);
  struct cas {
    int taille;
    int rendu;
    const char* lu;
  };
  // The size includes the terminator, and the result does not: size 4 yields "abc" and 3. Size 7
  // is the smallest that holds all of "abcdef".
  for (cas c : {cas{1, 0, ""}, cas{4, 3, "abc"}, cas{7, 6, "abcdef"}, cas{100, 6, "abcdef"}}) {
    // One byte more than the largest size tried, so t[c.taille] exists for size 100 and can show a
    // write past the end.
    char t[101];
    std::fill(std::begin(t), std::end(t), 'x');
    EXPECT_EQ(GetWindowTextA(f, t, c.taille), c.rendu) << c.taille;
    EXPECT_STREQ(t, c.lu) << c.taille;
    EXPECT_EQ(t[c.taille], 'x') << "written past the buffer of " << c.taille;
  }
  char t[4] = {'x', 'x', 'x', 'x'};
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  EXPECT_EQ(GetWindowTextA(f, t, 0), 0);
  EXPECT_EQ(t[0], 'x');
  EXPECT_EQ(GetWindowTextA(f, nullptr, 10), 0);

  EXPECT_TRUE(SetWindowTextA(f, std::string(1000, 'n').c_str()));
  EXPECT_EQ(titre(f), std::string(255, 'n'));
  EXPECT_TRUE(SetWindowTextA(f, nullptr));
  EXPECT_EQ(titre(f), "");

  DestroyWindow(f);
  EXPECT_FALSE(SetWindowTextA(f, "x"));
  // Refilled so that the '\0' checked below can only come from this call: for a destroyed window
  // the text is empty, not left untouched.
  std::fill(std::begin(t), std::end(t), 'x');
  EXPECT_EQ(GetWindowTextA(f, t, 4), 0);
  EXPECT_EQ(t[0], '\0');
}

TEST_F(Fenetres, UneFenetreReduiteNeSeRestaureQueSiSaProcedureLAccepte) {
  struct cas {
    int commande;
    bool refus;
    bool reduite_apres;
  };
  // Only SW_RESTORE, SW_SHOWNORMAL and SW_SHOWDEFAULT ask the procedure with WM_QUERYOPEN, and a
  // refusal keeps the window minimized. SW_SHOW makes it visible but leaves it minimized without
  // asking.
  const cas tous[] = {
      {SW_RESTORE, false, false},  {SW_RESTORE, true, true},     {SW_SHOWNORMAL, false, false},
      {SW_SHOWNORMAL, true, true}, {SW_SHOWDEFAULT, true, true}, {SW_SHOW, false, true},
      {SW_MINIMIZE, false, true},  {SW_HIDE, false, true},
  };
  for (const cas& c : tous) {
    HWND f = creer("icone", WS_MINIMIZE | WS_OVERLAPPEDWINDOW);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(IsIconic(f));
    EXPECT_FALSE(IsWindowVisible(f)) << "shown only by ShowWindow";
    refuser_ouverture = c.refus;
    journal.clear();
    // ShowWindow returns whether the window was visible before the call, not whether the command
    // succeeded.
    EXPECT_FALSE(ShowWindow(f, c.commande)) << "it was hidden before";
    EXPECT_EQ(IsIconic(f) != 0, c.reduite_apres) << c.commande << (c.refus ? " refused" : "");
    // A refused restoration still shows the window, as an icon; of these commands only SW_HIDE
    // leaves it hidden.
    EXPECT_EQ(IsWindowVisible(f) != 0, c.commande != SW_HIDE);
    bool demande = !journal.empty() && journal.back().message == WM_QUERYOPEN;
    bool restauration =
        c.commande == SW_RESTORE || c.commande == SW_SHOWNORMAL || c.commande == SW_SHOWDEFAULT;
    EXPECT_EQ(demande, restauration) << c.commande;
    EXPECT_EQ(ShowWindow(f, SW_MINIMIZE) != 0, c.commande != SW_HIDE);
    EXPECT_TRUE(IsIconic(f));
  }
  EXPECT_FALSE(ShowWindow(creer(), 12));
  EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
}

TEST_F(Fenetres, LesMessagesPostesSeLisentDansLOrdreAvecLeursFiltres) {
  HWND a = creer("a");
  HWND b = creer("b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(PostMessageA(a, WM_USER, 1, 2));
  ASSERT_TRUE(PostMessageA(b, WM_USER + 1, 3, 4));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 2, 5, 6));  // for the thread itself
  ASSERT_TRUE(PostMessageA(a, WM_USER + 3, 7, 8));

  MSG m{};
  // PM_NOREMOVE leaves the message in the queue, where it is read again at the end as the last one
  // left.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // The filter on b passes over the older message for a without removing it or changing its place.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(m.lParam, 4);
  EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
  // A handle of -1 selects only messages posted to no window, which a filter on a or b would not
  // return.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(DispatchMessageA(&m), 0) << "a thread message has no procedure";
  // Equal bounds select a single message number, so WM_USER + 3 is taken while the older WM_USER
  // for a keeps waiting.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);

  journal.clear();
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(TranslateMessage(&m));
  EXPECT_EQ(DispatchMessageA(&m), 3) << "the procedure's result";
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].fenetre, a);
  EXPECT_EQ(journal[0].l, 2);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
  // A sent message calls the procedure at once, without the queue, and returns its answer: 40 + 2.
  EXPECT_EQ(SendMessageA(b, WM_USER, 40, 2), 42);
}

TEST_F(Fenetres, WmCloseParDefautDetruitLaFenetreEtSesMessages) {
  HWND f = creer();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(PostMessageA(f, WM_USER, 0, 0));
  // Stands for a message already taken from the queue when its window is destroyed; dispatching it
  // must call nothing and give 0.
  MSG perime{f, WM_USER, 0, 0, 0};
  journal.clear();
  EXPECT_EQ(SendMessageA(f, WM_CLOSE, 0, 0), 0);
  // WM_CLOSE reaches the procedure, whose default handling destroys the window and so sends
  // WM_DESTROY.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_FALSE(IsWindow(f));
  EXPECT_FALSE(IsIconic(f));
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "messages of a destroyed window stay";
  EXPECT_FALSE(PostMessageA(f, WM_USER, 0, 0));
  EXPECT_EQ(DispatchMessageA(&perime), 0);
  EXPECT_EQ(SendMessageA(f, WM_USER, 1, 1), 0);
  EXPECT_FALSE(DestroyWindow(f));
  EXPECT_EQ(DefWindowProcA(nullptr, WM_QUERYOPEN, 0, 0), TRUE);
}

TEST_F(Fenetres, LaFileDeMessagesEstBornee) {
  HWND f = creer();
  ASSERT_NE(f, nullptr);
  // The bound of 20000 ends the loop even if the queue had no limit; the count then tells where
  // posting began to fail.
  int postes = 0;
  while (postes < 20000 && PostMessageA(f, WM_USER, 0, 0)) ++postes;
  EXPECT_EQ(postes, 10000);
  MSG m;
  // Reading one message frees one place, so posting works again. TearDown empties the rest.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessageA(f, WM_USER, 0, 0));
}

// A termination signal closes the program's window: WM_CLOSE goes to the
// oldest window alive, through the queue, never from inside the handler.
class Signaux : public Fenetres, public ::testing::WithParamInterface<int> {};

TEST_P(Signaux, UnSignalDeFinDevientWmClosePourLaFenetreDuProgramme) {
  // Creation order matters: this window is the older of the two, so it is the one the signal must
  // close.
  HWND programme = creer("programme");
  HWND autre = creer("autre");
  ASSERT_TRUE(programme && autre);
  journal.clear();
  ASSERT_EQ(raise(GetParam()), 0);
  // The second signal comes before the first has been read; the two must give a single WM_CLOSE.
  ASSERT_EQ(raise(GetParam()), 0);
  EXPECT_TRUE(journal.empty()) << "nothing runs in the handler";
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, programme);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      << "two signals before a read: one close";
  // The WM_CLOSE found in the queue is an ordinary message: the window goes only when it is
  // dispatched, and the other one stays.
  DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(programme));
  EXPECT_TRUE(IsWindow(autre));
}

INSTANTIATE_TEST_SUITE_P(FinDemandee, Signaux, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                           // Names each case after its signal, since the numbers alone would say
                           // little in a test report.
                           return p.param == SIGTERM  ? std::string("SIGTERM")
                                  : p.param == SIGINT ? std::string("SIGINT")
                                                      : std::string("SIGHUP");
                         });

TEST_F(Fenetres, UnSignalSansFenetreSePerd) {
  HWND f = creer();  // makes sure the handlers are there
  DestroyWindow(f);
  // The handler outlives the window it was installed with. Under the default action this signal
  // would end the test program.
  ASSERT_EQ(raise(SIGTERM), 0);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // The signal was dropped, not kept for later: a window created afterwards finds no WM_CLOSE
  // waiting.
  HWND suivante = creer();
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "an old signal closes no new window";
  EXPECT_TRUE(IsWindow(suivante));
}

}  // namespace
