#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zeph::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- UTF-8

std::u32string utf8ToUtf32(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80           ? 0
                : (b >> 5) == 0x6  ? 1
                : (b >> 4) == 0xE  ? 2
                : (b >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t ch = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      ch = (ch << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(ch);
    i += extra + 1;
  }
  return out;
}

std::string utf32ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t ch : text) {
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
      out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
      out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  return out;
}

// ---------------------------------------------------------------- colours

namespace {

// The longest name /proc/PID/comm holds.
constexpr size_t kLongestProcessName = 15;

// DOS colour order is blue-green-red in the low bits; the terminal's is
// red-green-blue.  The bright half keeps its place.
constexpr std::array<int, 16> kDosToTerminal = {0, 4,  2,  6,  1, 5,  3,  7,
                                                8, 12, 10, 14, 9, 13, 11, 15};
}  // namespace

int terminalForeground(int dosColour) {
  return kDosToTerminal[dosColour & 0x0F];
}
int terminalBackground(int dosColour) {
  return kDosToTerminal[dosColour & 0x07];
}

// ---------------------------------------------------------------- capture

PaneCapture::PaneCapture(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {}

TermCell& PaneCapture::cell(int row, int col) {
  return cells_[static_cast<size_t>((row - 1) * width_ + (col - 1))];
}

const TermCell& PaneCapture::at(int row, int col) const {
  if (row < 1 || row > height_ || col < 1 || col > width_) {
    throw std::out_of_range("cell outside the pane");
  }
  return cells_[static_cast<size_t>((row - 1) * width_ + (col - 1))];
}

namespace {

struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  int fgRgb = -1;
  int bgRgb = -1;
};

// Applies one SGR parameter list ("1;33;44", "38;5;11", "" for reset).
void applySgr(std::string_view params, Pen& pen) {
  std::vector<int> values;
  std::string_view rest = params;
  while (true) {
    size_t semi = rest.find(';');
    std::string_view item = rest.substr(0, semi);
    // A sub-parameter list ("4:3") counts as its first number.
    item = item.substr(0, item.find(':'));
    int v = 0;
    for (char c : item) {
      if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    }
    values.push_back(v);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    int v = values[i];
    if (v == 0) {
      pen = Pen{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.fg = v - 30;
      pen.fgRgb = -1;
    } else if (v >= 90 && v <= 97) {
      pen.fg = v - 90 + 8;
      pen.fgRgb = -1;
    } else if (v == 39) {
      pen.fg = -1;
      pen.fgRgb = -1;
    } else if (v >= 40 && v <= 47) {
      pen.bg = v - 40;
      pen.bgRgb = -1;
    } else if (v >= 100 && v <= 107) {
      pen.bg = v - 100 + 8;
      pen.bgRgb = -1;
    } else if (v == 49) {
      pen.bg = -1;
      pen.bgRgb = -1;
    } else if (v == 38 || v == 48) {
      int* target = v == 38 ? &pen.fg : &pen.bg;
      int* rgb = v == 38 ? &pen.fgRgb : &pen.bgRgb;
      if (i + 2 < values.size() && values[i + 1] == 5) {
        *target = values[i + 2];
        *rgb = -1;
        i += 2;
      } else if (i + 4 < values.size() && values[i + 1] == 2) {
        *target = kDirectColour;  // no index to compare
        *rgb = (values[i + 2] << 16) | (values[i + 3] << 8) | values[i + 4];
        i += 4;
      }
    }
  }
}

}  // namespace

PaneCapture PaneCapture::parse(std::string_view text, int width, int height) {
  PaneCapture cap(width, height);
  Pen pen;
  int row = 1;
  int col = 1;
  std::u32string chars = utf8ToUtf32(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t ch = chars[i];
    if (ch == U'\x1b') {
      if (i + 1 < chars.size() && chars[i + 1] == U'[') {
        size_t j = i + 2;
        std::string params;
        while (j < chars.size() && chars[j] >= 0x30 && chars[j] <= 0x3F) {
          params.push_back(static_cast<char>(chars[j]));
          ++j;
        }
        while (j < chars.size() && chars[j] >= 0x20 && chars[j] <= 0x2F) ++j;
        if (j < chars.size() && chars[j] == U'm') applySgr(params, pen);
        i = j;
      } else if (i + 1 < chars.size() && chars[i + 1] == U']') {
        // An operating system command, up to BEL or ST.
        size_t j = i + 2;
        while (j < chars.size() && chars[j] != U'\a' &&
               !(chars[j] == U'\x1b' && j + 1 < chars.size() && chars[j + 1] == U'\\')) {
          ++j;
        }
        i = (j < chars.size() && chars[j] == U'\x1b') ? j + 1 : j;
      } else {
        ++i;
      }
      continue;
    }
    if (ch == U'\n') {
      ++row;
      col = 1;
      continue;
    }
    if (ch == U'\r') continue;
    if (row <= height && col <= width) {
      cap.cell(row, col) =
          TermCell{ch, pen.fg, pen.bg, pen.bold, pen.reverse, pen.fgRgb, pen.bgRgb};
    }
    ++col;
  }
  return cap;
}

std::u32string PaneCapture::rowChars(int row) const {
  std::u32string out;
  for (int c = 1; c <= width_; ++c) out.push_back(at(row, c).ch);
  return out;
}

std::string PaneCapture::rowText(int row) const {
  return utf32ToUtf8(rowChars(row));
}

std::string PaneCapture::textAt(int row, int col, int length) const {
  std::u32string out;
  for (int c = col; c < col + length && c <= width_; ++c) out.push_back(at(row, c).ch);
  return utf32ToUtf8(out);
}

bool PaneCapture::contains(std::string_view utf8) const {
  std::u32string needle = utf8ToUtf32(utf8);
  for (int r = 1; r <= height_; ++r) {
    if (rowChars(r).find(needle) != std::u32string::npos) return true;
  }
  return false;
}

bool PaneCapture::allBlank() const {
  for (const TermCell& c : cells_) {
    if (c.ch != U' ') return false;
  }
  return true;
}

std::string PaneCapture::dump() const {
  std::string out;
  for (int r = 1; r <= height_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    out += rowText(r);
    out += "|\n";
  }
  return out;
}

// ---------------------------------------------------------------- expected

ExpectedScreen::ExpectedScreen() {
  clear(7, 0);
}

void ExpectedScreen::clear(int fg, int bg) {
  rows_.assign(25, std::u32string(80, U' '));
  fg_.assign(25, std::vector<int>(80, fg));
  bg_.assign(25, std::vector<int>(80, bg));
}

void ExpectedScreen::put(int row, int col, std::string_view utf8, int fg, int bg) {
  std::u32string text = utf8ToUtf32(utf8);
  for (size_t k = 0; k < text.size(); ++k) {
    size_t c = static_cast<size_t>(col - 1) + k;
    if (c >= 80) break;
    rows_[row - 1][c] = text[k];
    fg_[row - 1][c] = fg;
    bg_[row - 1][c] = bg;
  }
}

void ExpectedScreen::standardFrame() {
  clear(1, 15);
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string blank(53, ' ');
  put(2, 34, "╒" + repeat("═", 13) + "╕", 14, 1);
  put(3, 34, "│", 14, 1);
  put(3, 48, "│", 14, 1);
  put(3, 35, " ZEPH SEARCH ", 14, 1);
  put(4, 14, "╒" + repeat("═", 19) + "╧" + repeat("═", 13) + "╧" + repeat("═", 19) + "╕", 14, 1);
  put(5, 14, "│" + blank + "│", 14, 1);
  put(6, 14, "╞" + repeat("═", 53) + "╡", 14, 1);
  for (int r = 7; r <= 19; ++r) put(r, 14, "│" + blank + "│", 14, 1);
  put(20, 14, "╘" + repeat("═", 53) + "╛", 14, 1);
}

ScreenPlace ScreenPlace::on(int width, int height) {
  // Centred, rounded towards the top left; a terminal of 24 rows shows rows
  // 1 to 24 from its top row.
  ScreenPlace place;
  place.rows = height < 25 ? height : 25;
  place.top = height >= 25 ? (height - 25) / 2 + 1 : 1;
  place.left = (width - 80) / 2 + 1;
  return place;
}

std::string ExpectedScreen::differences(const PaneCapture& actual) const {
  std::ostringstream out;
  if (actual.width() < 80 || actual.height() < 24) {
    out << "pane is " << actual.width() << "x" << actual.height() << ", smaller than 80x24\n";
    return out.str();
  }
  const ScreenPlace place = ScreenPlace::on(actual.width(), actual.height());
  for (int r = 1; r <= place.rows; ++r) {
    if (ignored_[r - 1]) continue;
    const int paneRow = place.top + r - 1;
    std::u32string got = actual.rowChars(paneRow).substr(static_cast<size_t>(place.left - 1), 80);
    if (got != rows_[r - 1]) {
      out << "row " << r << " (pane row " << paneRow << ") text\n  expected |"
          << utf32ToUtf8(rows_[r - 1]) << "|\n  actual   |" << utf32ToUtf8(got) << "|\n";
      continue;
    }
    for (int c = 1; c <= 80; ++c) {
      const TermCell& cell = actual.at(paneRow, place.left + c - 1);
      int wantBg = terminalBackground(bg_[r - 1][c - 1]);
      int wantFg = terminalForeground(fg_[r - 1][c - 1]);
      if (cell.bg == kUnreported) continue;
      bool bgWrong = cell.bg != wantBg;
      bool fgWrong = cell.ch != U' ' && cell.fg != wantFg;
      if (bgWrong || fgWrong) {
        out << "row " << r << " col " << c << " '" << utf32ToUtf8(std::u32string(1, cell.ch))
            << "': terminal colours " << cell.fg << " on " << cell.bg << ", expected " << wantFg
            << " on " << wantBg << "\n";
        break;  // one colour fault per row is enough to read
      }
    }
  }
  out << differencesAround(actual, place);
  return out.str();
}

std::string differencesAround(const PaneCapture& actual, const ScreenPlace& place) {
  std::ostringstream out;
  for (int r = 1; r <= actual.height(); ++r) {
    const bool screenRow = r >= place.top && r < place.top + place.rows;
    for (int c = 1; c <= actual.width(); ++c) {
      if (screenRow && c >= place.left && c < place.left + 80) continue;
      const TermCell& cell = actual.at(r, c);
      if (cell.ch != U' ' || (cell.bg != -1 && cell.bg != kUnreported)) {
        out << "pane row " << r << " col " << c << " outside the screen: '"
            << utf32ToUtf8(std::u32string(1, cell.ch)) << "' on colour " << cell.bg
            << ", expected a blank in the terminal's own colours\n";
        break;  // one per row
      }
    }
  }
  return out.str();
}

std::string shiftedDifferences(const PaneCapture& reference, const PaneCapture& actual) {
  std::ostringstream out;
  if (reference.width() != 80 || reference.height() != 25) {
    out << "the reference is " << reference.width() << "x" << reference.height() << ", not 80x25\n";
    return out.str();
  }
  if (actual.width() < 80 || actual.height() < 24) {
    out << "pane is " << actual.width() << "x" << actual.height() << ", smaller than 80x24\n";
    return out.str();
  }
  const ScreenPlace place = ScreenPlace::on(actual.width(), actual.height());
  for (int r = 1; r <= place.rows; ++r) {
    const int paneRow = place.top + r - 1;
    for (int c = 1; c <= 80; ++c) {
      const TermCell& want = reference.at(r, c);
      const TermCell& got = actual.at(paneRow, place.left + c - 1);
      // tmux leaves out the colours of a row's trailing blanks in either.
      const bool bothReported = want.bg != kUnreported && got.bg != kUnreported;
      if (got.ch != want.ch || (bothReported && (got.bg != want.bg || got.bold != want.bold)) ||
          (got.ch != U' ' && got.fg != want.fg)) {
        out << "row " << r << " (pane row " << paneRow << ")\n  at 80x25 |" << reference.rowText(r)
            << "|\n  here     |"
            << utf32ToUtf8(actual.rowChars(paneRow).substr(static_cast<size_t>(place.left - 1), 80))
            << "|\n  first difference in column " << c << ": colours " << got.fg << " on " << got.bg
            << ", at 80x25 " << want.fg << " on " << want.bg << "\n";
        break;
      }
    }
  }
  out << differencesAround(actual, place);
  return out.str();
}

// ---------------------------------------------------------------- session

namespace {

std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a program with the environment minus any TMUX setting, standard error
// appended to `errPath`; returns its exit status and standard output.
std::pair<int, std::string> runProgram(const std::vector<std::string>& argv,
                                       const std::string& errPath) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view var(*e);
    if (var.starts_with("TMUX=") || var.starts_with("TMUX_PANE=")) continue;
    envStrings.emplace_back(var);
  }
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error(std::string("cannot run ") + argv[0] + ": " + std::strerror(rc));
  }
  std::string output;
  char buf[4096];
  while (true) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, output};
}

std::string chooseTerm() {
  auto [code, out] = runProgram({"infocmp", "tmux-256color"}, "/dev/null");
  return code == 0 ? "tmux-256color" : "screen-256color";
}

std::atomic<int> sessionCounter{0};

}  // namespace

TmuxSession::TmuxSession(SessionOptions options) {
  char pattern[] = "/tmp/zeph-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  workDir_ = root_ + "/work";
  fs::create_directory(workDir_);
  socketName_ = "zeph-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
  term_ = options.term.empty() ? chooseTerm() : options.term;
  programName_ = fs::path(options.binary).filename();

  // A stopped job (status 147 to 150: SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU)
  // is reported by a marker file and brought back with "fg" once the test
  // asks for it.
  std::string program = options.launcher + " " + shellQuote(options.binary);
  for (const std::string& argument : options.arguments) program += " " + shellQuote(argument);
  if (!options.shellSetup.empty()) program = "(" + options.shellSetup + "; exec " + program + ")";
  std::string run = options.prelude + " " + program + "; status=$?";
  if (options.jobControl)
    run = "set -m; " + run + "; while [ $status -ge 147 ] && [ $status -le 150 ]; do touch " +
          shellQuote(root_ + "/stopped") + "; while [ ! -e " + shellQuote(root_ + "/resume") +
          " ]; do sleep 0.05; done; rm -f " + shellQuote(root_ + "/stopped") + " " +
          shellQuote(root_ + "/resume") + "; fg >/dev/null; status=$?; done";

  // The program sees a known environment (no locale overrides, no printer
  // command, COLORTERM or NO_COLOR of the developer's).  The shell around
  // the program records how it ended and the terminal settings it left
  // behind, then keeps the pane open for the test to read.
  std::string script =
      "unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE ZEPH_PRINTER COLORTERM NO_COLOR; TERM=" +
      shellQuote(term_) + "; LANG=" + shellQuote(options.lang) + "; export TERM LANG; cd " +
      shellQuote(workDir_) + " || exit 1; " + run + "; stty -a > " +
      shellQuote(root_ + "/stty-after") + " 2>&1; echo $status > " +
      shellQuote(root_ + "/exit-status.tmp") + "; mv " + shellQuote(root_ + "/exit-status.tmp") +
      " " + shellQuote(root_ + "/exit-status") + "; exec sleep 60";

  // One tmux invocation: the options must hold before the pane starts.
  std::vector<std::string> start = {"start-server", ";", "set", "-g", "status", "off", ";"};
  std::vector<std::string> terminal = {"set", "-g", "default-terminal", term_, ";"};
  std::vector<std::string> session = {"new-session",
                                      "-d",
                                      "-s",
                                      "zeph",
                                      "-x",
                                      std::to_string(options.width),
                                      "-y",
                                      std::to_string(options.height),
                                      "-c",
                                      workDir_,
                                      options.jobControl ? "bash" : "sh",
                                      "-c",
                                      script};
  start.insert(start.end(), terminal.begin(), terminal.end());
  start.insert(start.end(), session.begin(), session.end());
  try {
    tmux(start);
    std::string path = tmux({"display-message", "-p", "-t", "zeph", "#{socket_path}"});
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    socketPath_ = path;
  } catch (...) {
    runProgram({"tmux", "-L", socketName_, "-f", "/dev/null", "kill-server"}, "/dev/null");
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
  last_ = PaneCapture(options.width, options.height);
}

TmuxSession::~TmuxSession() {
  try {
    runProgram({"tmux", "-L", socketName_, "-f", "/dev/null", "kill-server"}, "/dev/null");
  } catch (...) {
  }
  std::error_code ec;
  if (!socketPath_.empty()) fs::remove(socketPath_, ec);
  fs::remove_all(root_, ec);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socketName_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string errPath = root_ + "/tmux-errors";
  auto [code, out] = runProgram(argv, errPath);
  if (code != 0) {
    throw std::runtime_error("tmux " + args.front() + " failed (" + std::to_string(code) +
                             "): " + readWholeFile(errPath));
  }
  return out;
}

void TmuxSession::sendKeys(std::initializer_list<std::string_view> keyNames) {
  std::vector<std::string> args = {"send-keys", "-t", "zeph"};
  for (auto k : keyNames) args.emplace_back(k);
  tmux(args);
}

void TmuxSession::sendText(std::string_view text) {
  tmux({"send-keys", "-t", "zeph", "-l", std::string(text)});
}

void TmuxSession::sendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "zeph", "-H"};
  for (const char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.emplace_back(hex);
  }
  tmux(args);
}

void TmuxSession::paste(std::string_view text) {
  tmux({"set-buffer", "-b", "zeph-paste", "--", std::string(text)});
  tmux({"paste-buffer", "-p", "-d", "-b", "zeph-paste", "-t", "zeph"});
}

void TmuxSession::closeTerminal() {
  tmux({"kill-server"});
}

void TmuxSession::resize(int width, int height) {
  tmux({"resize-window", "-t", "zeph", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::paneFormat(std::string_view format) {
  std::string out = tmux({"display-message", "-p", "-t", "zeph", std::string(format)});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

PaneCapture TmuxSession::capture() {
  // Size and contents in one tmux call, so they belong to the same moment.
  std::string out = tmux({"display-message", "-p", "-t", "zeph", "#{pane_width} #{pane_height}",
                          ";", "capture-pane", "-p", "-e", "-N", "-t", "zeph"});
  size_t nl = out.find('\n');
  int width = 80;
  int height = 25;
  if (nl == std::string::npos ||
      std::sscanf(out.substr(0, nl).c_str(), "%d %d", &width, &height) != 2) {
    throw std::runtime_error("unexpected capture output");
  }
  return PaneCapture::parse(std::string_view(out).substr(nl + 1), width, height);
}

CursorPos TmuxSession::cursor() {
  std::string out = paneFormat("#{cursor_y} #{cursor_x}");
  CursorPos pos{0, 0};
  std::sscanf(out.c_str(), "%d %d", &pos.row, &pos.col);
  return CursorPos{pos.row + 1, pos.col + 1};
}

pid_t TmuxSession::panePid() {
  return static_cast<pid_t>(std::stol(paneFormat("#{pane_pid}")));
}

pid_t TmuxSession::programPid(std::chrono::milliseconds timeout) {
  pid_t shell = panePid();
  auto deadline = Clock::now() + timeout;
  while (true) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat = readWholeFile("/proc/" + name + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == shell) {
        // The shell's other children (stty, sleep) come only after the
        // program.  By its name, which the full-screen program it runs in
        // its place goes on under.
        std::string comm = readWholeFile("/proc/" + name + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == programName_.substr(0, kLongestProcessName)) return std::stoi(name);
      }
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::waitFor(const std::function<bool(const PaneCapture&)>& predicate,
                          std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    last_ = capture();
    if (predicate(last_)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::waitForText(int row, int col, std::string_view utf8,
                              std::chrono::milliseconds timeout) {
  int length = static_cast<int>(utf8ToUtf32(utf8).size());
  return waitFor(
      [&](const PaneCapture& cap) {
        int paneRow = row;
        int paneCol = col;
        if (cap.width() >= 80 && cap.height() >= 24) {
          const ScreenPlace place = ScreenPlace::on(cap.width(), cap.height());
          if (row > place.rows) return false;
          paneRow += place.top - 1;
          paneCol += place.left - 1;
        }
        return paneRow <= cap.height() && paneCol + length - 1 <= cap.width() &&
               cap.textAt(paneRow, paneCol, length) == utf8;
      },
      timeout);
}

CursorPos TmuxSession::screenCursor() {
  const CursorPos pane = cursor();
  const ScreenPlace place = ScreenPlace::on(std::stoi(paneFormat("#{pane_width}")),
                                            std::stoi(paneFormat("#{pane_height}")));
  return CursorPos{pane.row - place.top + 1, pane.col - place.left + 1};
}

std::optional<int> TmuxSession::exitStatus(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string path = root_ + "/exit-status";
  while (true) {
    if (fs::exists(path)) return std::stoi(readWholeFile(path));
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::waitUntilStopped(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!fs::exists(root_ + "/stopped")) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void TmuxSession::resumeProgram() {
  std::ofstream(root_ + "/resume").put('\n');
}

std::string TmuxSession::sttyAfter() {
  if (!fs::exists(root_ + "/exit-status")) return {};
  return readWholeFile(root_ + "/stty-after");
}

std::string TmuxSession::sttyNow() {
  auto [code, out] = runProgram({"stty", "-a", "-F", paneFormat("#{pane_tty}")}, "/dev/null");
  return code == 0 ? out : std::string();
}

std::optional<bool> sttyFlag(std::string_view sttyText, std::string_view flag) {
  std::string text(sttyText);
  for (char& c : text) {
    if (c == ';' || c == '\n' || c == '\t') c = ' ';
  }
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (word == flag) return true;
    if (word.size() == flag.size() + 1 && word[0] == '-' && word.substr(1) == flag) return false;
  }
  return std::nullopt;
}

}  // namespace zeph::e2e
