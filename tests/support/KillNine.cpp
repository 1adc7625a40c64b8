/*
 * Forks a child that sends step numbers through a pipe, kills it with SIGKILL at a random moment,
 * then drains the pipe to learn the last step it reported.
 */
#include "KillNine.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::optional<long> killWriterAtRandom(
    long start, const std::function<void(long, const std::function<void(long)>&)>& writer,
    std::mt19937& rng, int maxPauseUs) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    writer(start, [&](long n) {
      // A long is far below PIPE_BUF, so a report lands in the pipe whole or not at all.
      if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(4);
    });
    ::_exit(5);  // a writer never returns
  }
  ::close(fds[1]);
  long reported = 0;
  const bool first =
      ::read(fds[0], &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported);
  if (first) ::usleep(std::uniform_int_distribution<int>(0, maxPauseUs)(rng));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  long got = 0;
  // Reports already in the pipe outlive the child; with both write ends closed, the loop ends at
  // EOF.
  while (::read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
    reported = got;
  ::close(fds[0]);
  if (!first || !WIFSIGNALED(status)) return std::nullopt;
  return reported;
}

}  // namespace testsupport
