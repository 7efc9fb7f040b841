// End-to-end harness: the real zephsearch binary running in a private tmux
// server, its pane read back as a grid of coloured cells.
//
// Every session has its own tmux server (its own socket name) and its own
// temporary directory, so sessions can run side by side and never touch a
// user's tmux.  The program runs in an empty working directory inside that
// temporary directory; after it ends, the shell around it records the exit
// status and the terminal settings (stty -a) next to it.
//
// Rows and columns count from 1, as on the program's screen.  Colours are the
// terminal's colour indexes: 0..15, or -1 for the terminal's default.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::e2e {

std::u32string utf8ToUtf32(std::string_view text);
std::string utf32ToUtf8(std::u32string_view text);

// The terminal colour a DOS text colour is shown as (1 blue -> 4, 14 yellow
// -> 11, ...).  A background counts only with its low three bits.
int terminalForeground(int dosColour);
int terminalBackground(int dosColour);

// The colour of a cell tmux does not report: capture-pane leaves out the
// blanks after the last character written on a row, so a row end cleared in
// a colour (erase to end of line or screen) reads back as unreported blanks.
inline constexpr int kUnreported = -3;

// A direct colour (ESC [ 38 ; 2 ; R ; G ; B m) shows as kDirectColour in
// `fg` or `bg`, its value (0xRRGGBB) in `fgRgb` or `bgRgb`.
inline constexpr int kDirectColour = -2;

struct TermCell {
  char32_t ch = U' ';
  int fg = kUnreported;
  int bg = kUnreported;
  bool bold = false;
  bool reverse = false;
  int fgRgb = -1;  // -1: no direct colour
  int bgRgb = -1;
};

// One picture of the pane.
class PaneCapture {
 public:
  PaneCapture(int width, int height);
  // Parses the output of `capture-pane -p -e -N`: text lines with SGR colour
  // sequences, the colour state carried on from line to line.
  static PaneCapture parse(std::string_view text, int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const TermCell& at(int row, int col) const;
  std::u32string rowChars(int row) const;
  std::string rowText(int row) const;  // UTF-8, all columns
  std::string textAt(int row, int col, int length) const;
  bool contains(std::string_view utf8) const;  // anywhere on one row
  bool allBlank() const;                       // every cell a space
  std::string dump() const;                    // the rows, for failure messages

 private:
  TermCell& cell(int row, int col);
  int width_;
  int height_;
  std::vector<TermCell> cells_;
};

// Where the 80x25 screen stands on a pane: `top` and `left` are the pane's
// row and column of the screen's top left cell, `rows` the screen rows shown.
struct ScreenPlace {
  int top = 1;
  int left = 1;
  int rows = 25;
  static ScreenPlace on(int width, int height);
};

// The picture a test expects: characters and DOS colours painted the way the
// program paints them, compared cell by cell with a capture.
class ExpectedScreen {
 public:
  ExpectedScreen();  // 80x25 blanks in light grey on black
  // Blanks the whole screen in the given DOS colours.
  void clear(int fg, int bg);
  // Writes UTF-8 text from (row, col) on in DOS colours fg on bg.
  void put(int row, int col, std::string_view utf8, int fg, int bg);
  // The standard frame in yellow on blue on a screen cleared to blue on light
  // grey, as every framed screen starts.
  void standardFrame();
  std::u32string rowChars(int row) const { return rows_[row - 1]; }
  // Leaves a row out of the comparison (a part of the picture that changes
  // while the test looks, such as a running counter).
  void ignoreRow(int row) { ignored_[row - 1] = true; }

  // Empty when `actual` shows this picture at its place on the pane (see
  // ScreenPlace: the whole screen at 80x25, rows 1 to 24 at 80x24, centred
  // on a larger pane) with every cell around it blank in the terminal's own
  // colours; otherwise one line per differing row.  Background colours are
  // compared on every cell whose colours tmux reports, foreground colours on
  // cells that show a character other than a space.
  std::string differences(const PaneCapture& actual) const;

 private:
  std::vector<std::u32string> rows_;
  std::vector<std::vector<int>> fg_;  // DOS colours
  std::vector<std::vector<int>> bg_;
  std::vector<bool> ignored_ = std::vector<bool>(25, false);
};

// Every cell of `actual` outside the screen at `place` that is not a blank
// in the terminal's own colours (never a DOS colour), one line per row.
std::string differencesAround(const PaneCapture& actual, const ScreenPlace& place);

// Empty when `actual` shows what `reference` (a capture at 80x25) shows,
// shifted to the screen's place on `actual`'s pane, and blanks around it;
// otherwise the rows that differ.
std::string shiftedDifferences(const PaneCapture& reference, const PaneCapture& actual);

struct SessionOptions {
  std::string binary = ZEPHSEARCH_BINARY;
  std::string term;  // empty: tmux-256color, or screen-256color without it
  std::string lang = "C.UTF-8";
  int width = 80;
  int height = 25;
  // Runs the program as a job of a job-control shell, so that Ctrl-Z stops
  // it the way it would at a user's prompt; see waitUntilStopped().
  bool jobControl = false;
  // Shell commands run in a subshell of the program's own just before it
  // starts, in its working directory ("ulimit -f 100", "cd /elsewhere");
  // empty for none.
  std::string shellSetup;
  // Shell commands run before the program ("ulimit -f 2;", "trap '' HUP;").
  std::string prelude;
  // Words put before the program's name ("env --block-signal=HUP").
  std::string launcher;
  // The program's arguments, one word each (quoted for the shell here).
  std::vector<std::string> arguments;
};

struct CursorPos {
  int row;
  int col;
};

class TmuxSession {
 public:
  explicit TmuxSession(SessionOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Key names as tmux knows them: "Enter", "Escape", "Up", "C-c", "F1" ...
  void sendKeys(std::initializer_list<std::string_view> keyNames);
  // Literal text, typed character by character.
  void sendText(std::string_view text);
  // Raw bytes, exactly as given (they need not be UTF-8).
  void sendBytes(std::string_view bytes);
  // Text pasted the way tmux pastes (its line ends as carriage returns),
  // between the bracketed-paste markers when the program has asked for them.
  void paste(std::string_view text);
  void resize(int width, int height);

  PaneCapture capture();
  CursorPos cursor();
  // The cursor on the screen, wherever the screen stands on the pane.
  CursorPos screenCursor();
  // A tmux format evaluated for the pane, such as "#{alternate_on}".
  std::string paneFormat(std::string_view format);
  bool alternateScreenOn() { return paneFormat("#{alternate_on}") == "1"; }
  pid_t panePid();
  // The running program (the shell's child in the pane), or -1 when it does
  // not show up within the time given.
  pid_t programPid(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Captures the pane every 50 ms until `predicate` holds or the time is up.
  // Returns whether it held; lastCapture() is the final picture either way.
  bool waitFor(const std::function<bool(const PaneCapture&)>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `utf8` stands at (row, col) of the screen, wherever the
  // screen stands on the pane (see ScreenPlace); on a pane too small for the
  // screen (row, col) of the pane.
  bool waitForText(int row, int col, std::string_view utf8,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  const PaneCapture& lastCapture() const { return last_; }

  // The program's exit status once the shell has recorded it (a program
  // killed by a signal shows as 128 + the signal), or nothing when it did not
  // end within the time given.
  std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // With `jobControl`: waits until the program has stopped (by any signal)
  // and the shell has taken the terminal back; resumeProgram() then does
  // what "fg" does.
  bool waitUntilStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void resumeProgram();
  // The `stty -a` text recorded after the program ended (empty before that).
  std::string sttyAfter();
  // The `stty -a` text of the pane's terminal now, as the program has set it.
  std::string sttyNow();
  // The terminal goes away: the tmux server and its pane are closed, as when
  // a user closes a terminal window.  The shell around the program keeps
  // recording how it ended.
  void closeTerminal();

  const std::string& workDir() const { return workDir_; }
  const std::string& term() const { return term_; }

 private:
  std::string tmux(const std::vector<std::string>& args);
  std::string root_;
  std::string workDir_;
  std::string socketName_;
  std::string socketPath_;
  std::string term_;
  std::string programName_;
  PaneCapture last_{80, 25};
};

// Looks up a flag in `stty -a` output: true for "echo", false for "-echo",
// nothing when the flag is not listed.
std::optional<bool> sttyFlag(std::string_view sttyText, std::string_view flag);

}  // namespace zeph::e2e
