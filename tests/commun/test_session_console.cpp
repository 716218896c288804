// The helper itself, run against plain shell programs standing in for the
// console: lines in and out, environment, status, and the time limit.
#include "session_console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

using session_console::executer;
using session_console::options;
using session_console::pilote_windows;
using session_console::pilote_windows_nomme;
using session_console::session;

namespace {

// Runs `/bin/sh -c script` in the console's place, with a 10 s limit so that a stuck script fails
// quickly.
options shell(const std::string& script) {
  options o;
  o.console = "/bin/sh";
  o.arguments = {"-c", script};
  o.delai_s = 10;
  return o;
}

TEST(SessionConsole, LignesEnvironnementEtStatut) {
  // The brackets make the empty line visible as "[]". The loop ends only when executer closes
  // standard input, and only then are the error text and status 3 produced.
  options o = shell("while read l; do echo \"[$l]\"; done; echo \"$X\" >&2; exit 3");
  // The value itself holds ';' and '=': only the first '=' separates the name from the value.
  o.environnement = {"X=valeur;avec=egal"};
  auto r = executer({"a", "", "b c"}, o);
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"[a]", "[]", "[b c]"}));
  EXPECT_EQ(r.erreurs, "valeur;avec=egal\n");
  EXPECT_EQ(r.statut, 3);
  EXPECT_FALSE(r.delai_depasse);
}

TEST(SessionConsole, VariableRetiree) {
  // Set in the test's own environment, which the child would otherwise inherit. `${NAME-absent}`
  // prints "absent" only for an unset variable, not for an empty one, so emptying it instead of
  // removing it would fail here.
  setenv("SESSION_CONSOLE_ESSAI", "present", 1);
  options o = shell("echo \"${SESSION_CONSOLE_ESSAI-absent}\"");
  o.environnement = {"SESSION_CONSOLE_ESSAI"};
  EXPECT_EQ(executer({}, o).lignes, (std::vector<std::string>{"absent"}));
}

TEST(SessionConsole, DerniereLigneSansFinDeLigneEtSignal) {
  // No '\n' follows y, yet it must come back as a line. `$$` is the shell's own pid, so the signal
  // ends the console itself and the status is 128 + 9 = 137.
  auto r = executer({}, shell("printf 'x\\ny'; kill -9 $$"));
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(r.statut, 128 + 9);
}

TEST(SessionConsole, DelaiDepasseTueToutLeGroupe) {
  // The child sleep keeps the output open: the whole group must go.
  options o = shell("sleep 30 & sleep 30");
  o.delai_s = 0.5;
  auto r = executer({}, o);
  EXPECT_TRUE(r.delai_depasse);
  EXPECT_EQ(r.statut, -1);
}

TEST(SessionConsole, Dialogue) {
  session s(shell("while read l; do echo \"<$l>\"; done"));
  ASSERT_TRUE(s.demarree());
  EXPECT_EQ(s.demander("un"), "<un>");
  EXPECT_EQ(s.demander("deux"), "<deux>");
  // A time-out gives no line but leaves the session usable: the next line is still sent and
  // answered.
  EXPECT_FALSE(s.lire_ligne(0.1).has_value());  // nothing more yet
  EXPECT_TRUE(s.envoyer("trois"));
  // Holds only the reply nobody has read: those that demander returned are not given twice.
  auto r = s.terminer();
  EXPECT_EQ(r.lignes, (std::vector<std::string>{"<trois>"}));
  EXPECT_EQ(r.statut, 0);
}

TEST(SessionConsole, GrosVolumeSansInterblocage) {
  // More than a pipe holds in both directions at once.
  std::vector<std::string> entrees(20000, std::string(100, 'z'));
  // Each way carries 20000 x 101 = 2,020,000 bytes. Once its output pipe is full, cat stops
  // reading its input, so executer must read while it is still writing or both sides would wait on
  // each other.
  auto r = executer(entrees, shell("cat"));
  ASSERT_EQ(r.lignes.size(), entrees.size());
  EXPECT_EQ(r.lignes.back(), entrees.back());
}

TEST(SessionConsole, ProgrammeIntrouvable) {
  options o;
  o.console = "/nonexistent/console";
  auto r = executer({"x"}, o);
  EXPECT_NE(r.statut, 0);
  EXPECT_NE(r.erreurs.find("cannot start"), std::string::npos);
}

// A console that prints its arguments one per line.
std::string console_echo() {
  std::string chemin = testing::TempDir() + "console_echo.sh";
  FILE* f = std::fopen(chemin.c_str(), "w");
  if (f == nullptr) return chemin;
  std::fputs("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done\n", f);
  std::fclose(f);
  // fopen creates the file without execute permission, which the script needs to be started as a
  // program.
  chmod(chemin.c_str(), 0755);
  return chemin;
}

TEST(SessionConsole, PiloteDeLEnvironnementSiLeTestNEnNommeAucun) {
  struct cas {
    const char* variable;  // ACQUISITION_PILOTE, or null: unset
    std::optional<std::string> pilote;
    std::vector<std::string> attendu;
  };
  // Unset and empty both add no option. The command "wine prog.exe" stays one argument despite its
  // space, and a pilote named by the test wins over the variable.
  const cas table[] = {
      {nullptr, std::nullopt, {}},
      {"", std::nullopt, {}},
      {"wine prog.exe", std::nullopt, {"--pilote", "wine prog.exe"}},
      {"wine prog.exe", std::string("autre"), {"--pilote", "autre"}},
  };
  options o;
  o.console = console_echo();
  o.delai_s = 10;
  for (const cas& c : table) {
    if (c.variable)
      setenv("ACQUISITION_PILOTE", c.variable, 1);
    else
      unsetenv("ACQUISITION_PILOTE");
    o.pilote = c.pilote;
    EXPECT_EQ(executer({}, o).lignes, c.attendu) << (c.variable ? c.variable : "(unset)");
  }
  // The environment is shared by the whole process: left set, the variable would add --pilote to
  // the consoles that later tests start.
  unsetenv("ACQUISITION_PILOTE");
}

TEST(SessionConsole, PiloteWindowsNomme) {
  struct cas {
    const char* variable;  // ACQUISITION_PILOTE, or null: unset
    std::optional<pilote_windows> attendu;
  };
  // A bare ".exe" names no program, and ".exe.old" does not end in .exe. The launcher keeps its
  // trailing space, so lanceur + programme gives the variable's text back.
  const cas table[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {".exe", std::nullopt},
      {"/b/acquisition", std::nullopt},
      {"wine /b/acquisition.exe.old", std::nullopt},
      {"/b/acquisition.exe", pilote_windows{"/b/acquisition.exe", ""}},
      {"wine /b/acquisition.exe", pilote_windows{"/b/acquisition.exe", "wine "}},
      {"env X=1 wine /b/a.exe", pilote_windows{"/b/a.exe", "env X=1 wine "}},
  };
  for (const cas& c : table) {
    SCOPED_TRACE(c.variable ? c.variable : "(unset)");
    if (c.variable)
      setenv("ACQUISITION_PILOTE", c.variable, 1);
    else
      unsetenv("ACQUISITION_PILOTE");
    const auto vu = pilote_windows_nomme();
    // Must stop the test on a mismatch, since c.attendu is dereferenced below whenever vu holds a
    // value.
    ASSERT_EQ(vu.has_value(), c.attendu.has_value());
    if (vu) {
      EXPECT_EQ(vu->programme, c.attendu->programme);
      EXPECT_EQ(vu->lanceur, c.attendu->lanceur);
    }
  }
  unsetenv("ACQUISITION_PILOTE");
}

TEST(SessionConsole, DossierBin) {
  std::string d = session_console::dossier_bin();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.find("/test_session_console"), std::string::npos);
}

}  // namespace
