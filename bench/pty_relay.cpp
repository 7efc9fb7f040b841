// zeph_pty_relay LOG PROGRAM [ARGS...]: runs PROGRAM on a terminal of its
// own and relays between it and the terminal the relay runs in, the way
// script(1) does, keys in and output out unchanged.  Every piece of output
// is written to LOG with the time it arrived, so that a measurement can tell
// how long the program took to draw a screen and how many bytes it wrote.
//
// The program's terminal has the size of the relay's own (80x25 when the
// relay's input is no terminal).  The clock starts just before the program
// is started (the creation of its terminal and the fork count as start-up).
//
// LOG lines, times in microseconds since that start:
//   out T N    N bytes of output arrived at T
//   in T N     N bytes of keys were passed on at T
//   quiet T    no output came for 300 ms after the output that arrived at T,
//              the first time that happens
//   exit T S   the program ended at T with status S (128 + signal when killed)
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kQuietMicros = 300'000;

int64_t nowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zeph_pty_relay LOG PROGRAM [ARGS...]\n");
    return 2;
  }
  FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::setvbuf(log, nullptr, _IOLBF, 0);

  winsize size{};
  const bool onTerminal = isatty(STDIN_FILENO) != 0;
  if (!onTerminal || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  termios saved{};
  if (onTerminal) {
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  const int64_t start = nowMicros();
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    if (onTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::perror("forkpty");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }

  char buffer[65536];
  bool sawOutput = false;
  bool toldQuiet = false;
  int64_t lastOutput = 0;
  bool keysOpen = true;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int timeout = -1;
    if (sawOutput && !toldQuiet) {
      const int64_t left = lastOutput + kQuietMicros - nowMicros();
      timeout = left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
    }
    const int ready = poll(fds, keysOpen ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const int64_t now = nowMicros();
    if (sawOutput && !toldQuiet && now - lastOutput >= kQuietMicros) {
      std::fprintf(log, "quiet %lld\n", static_cast<long long>(lastOutput - start));
      toldQuiet = true;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the program has ended (EIO once its side closes)
      std::fprintf(log, "out %lld %zd\n", static_cast<long long>(now - start), n);
      sawOutput = true;
      lastOutput = now;
      if (!writeAll(STDOUT_FILENO, buffer, n)) break;
    }
    if (keysOpen && fds[1].revents != 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        keysOpen = false;
      } else {
        std::fprintf(log, "in %lld %zd\n", static_cast<long long>(now - start), n);
        writeAll(master, buffer, n);
      }
    }
  }

  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(log, "exit %lld %d\n", static_cast<long long>(nowMicros() - start), code);
  std::fclose(log);
  if (onTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return code;
}
