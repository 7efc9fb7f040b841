// The text console every screen is written against: cursor, colours, items,
// print zones, the keyboard buffer, the line editor and its readers, the
// bell, timed pauses, the printer and today's date.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/printer.h"
#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

class TextConsole {
 public:
  TextConsole(TerminalPort& port, PrinterPort& printer);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  TerminalPort& port() { return port_; }

  void clearScreen();
  void locate(int row, int col);
  void setColour(int fg, int bg);
  void setColour(int fg);
  void printText(std::string_view text);
  void printLine(std::string_view text = {});
  void printZone(std::string_view text);
  void printNumber(int16_t n);
  void printNumberLine(int16_t n);

  // The oldest unread key, or an empty text when none is waiting.  When none
  // is waiting the screen is shown and the console waits a short moment for
  // one, so that a key loop does not keep a processor busy.  Ctrl-C is the
  // key 3 here; it ends the program only during a typed line.
  Key pollKey();

  std::string readLine();
  std::string readField();
  int16_t readNumber();

  void beep();
  void pause(int seconds);

  void printerText(std::string_view text);
  void printerLine(std::string_view text = {});
  void printerNumber(int16_t n);
  // The form feed that ends a printed page, on a line of its own.
  void printerFormFeed();
  // The printout printed so far is complete: the printer ends it as one
  // job, and fails (Failure) when the job did.
  void printerEndJob();

  // Today's date as MM-DD-YYYY.
  std::string today();

  // Shows the screen now (used before the program ends).
  void present();

  // Ctrl-C during a typed line: writes "*Break*" and throws ProgramBreak.
  [[noreturn]] void breakProgram();

 private:
  void item(std::string_view text);
  // Shows the screen and takes keys from the port into the buffer.
  void waitForKeys(int timeoutMs, WaitKind kind);
  // The next key for the line editor, waiting as long as it takes.
  Key nextEditorKey();
  // One typed line through the line editor, the line ended after it.
  std::string editLine();
  // "Redo from start" (after "Overflow" when that was the cause).
  void refuse(bool overflow);

  TerminalPort& port_;
  Printer printer_;
  Screen screen_;
  std::deque<Key> buffer_;
};

// One printout, from its first printed byte to finish(), handed to the
// printer as one job.  When a failure ends the printout half-way, the job is
// ended all the same as the PrintJob goes away; a failure of the printer
// then is not told, so that the first failure is the one the user sees.
class PrintJob {
 public:
  explicit PrintJob(TextConsole& con) : con_(con) {}
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  // Ends the job; a job that failed throws its Failure.
  void finish();

 private:
  TextConsole& con_;
  bool ended_ = false;
};

// The texts of the number item form: " 7 ", "-12 ".
std::string numberItem(int16_t n);

// The parsing rules of readField and readNumber on an accepted line.  Both
// return false when the line is refused; parseNumber sets `overflow` when the
// refusal is an out-of-range value.
bool parseField(std::string_view line, std::string& item);
bool parseNumber(std::string_view line, int16_t& value, bool& overflow);

}  // namespace zeph
