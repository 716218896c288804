#include "sans_droits.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sans_droits {
namespace {

// Set in the child, so that it runs the test rather than starting another.
constexpr const char* marque = "TESTS_SANS_DROITS";

}  // namespace

bool ici() {
  if (geteuid() != 0) return true;
  if (std::getenv(marque)) {
    ADD_FAILURE() << "still root after dropping rights";
    return false;
  }
  const passwd* pw = getpwnam("nobody");
  const uid_t uid = pw ? pw->pw_uid : 65534;
  const gid_t gid = pw ? pw->pw_gid : 65534;
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filtre =
      std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  char programme[4096];
  const ssize_t n = readlink("/proc/self/exe", programme, sizeof programme - 1);
  if (n <= 0) {
    ADD_FAILURE() << "the test program's path: " << std::strerror(errno);
    return false;
  }
  programme[n] = '\0';
  std::fflush(stdout);
  std::fflush(stderr);
  int tube[2];
  if (pipe(tube) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    close(tube[0]);
    // Groups first, then the group, then the user: once the user is
    // dropped, nothing else can be.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || setuid(0) == 0) {
      const char non = 'n';
      (void)!write(tube[1], &non, 1);
      _exit(0);
    }
    const char oui = 'o';
    (void)!write(tube[1], &oui, 1);
    close(tube[1]);
    setenv(marque, "1", 1);
    execl(programme, programme, filtre.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(tube[1]);
  char lu = 0;
  const bool abandonne = read(tube[0], &lu, 1) != 1 || lu != 'o';
  close(tube[0]);
  int statut = 0;
  while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {}
  if (abandonne) {
    [] { GTEST_SKIP() << "root could not become nobody (setuid refused): not run"; }();
    return false;
  }
  EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0)
      << "the test run as nobody (uid " << uid << ") failed: its lines above";
  return false;
}

}  // namespace sans_droits
