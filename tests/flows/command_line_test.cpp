/*
 * Runs the built client through the shell and checks by its exit status that bad option values are
 * turned away.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

// Exit status of the client run with these arguments (headless, output dropped).
int run(const std::string& args) {
  // The quotes keep a path with spaces whole, while the arguments stay bare so that the shell
  // splits them into words.
  const std::string cmd =
      std::string("'") + PICTORIO_CLIENT_BIN + "' --headless " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, OptionValuesThatCouldNeverEndARunAreRefusedAtOnce) {
  for (const char* bad :
       {"--exit-after nan", "--exit-after inf", "--exit-after -5", "--exit-after 12abc",
        "--exit-after 1e400", "--exit-after 10 --screenshot /nonexistent-dir/last.png"}) {
    EXPECT_NE(run(bad), 0) << bad;
  }
}

}  // namespace
