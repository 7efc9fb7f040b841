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
  // Rows 1 to 25, columns 1 to 80; a place outside is taken to the nearest
  // edge.  Moving the cursor ends its standing past the end of a row.
  void locate(int row, int col);
  void setColour(int fg, int bg);
  void setColour(int fg);

  // Writing items.  Every print writes its text as one item: when the item
  // is longer than the rest of the row (80 minus the columns before the
  // cursor) and the cursor is not in column 1, the line is ended first, so
  // the item starts in column 1 of the next row; an item longer than 80
  // goes on into the rows below.  Every character is written in the current
  // colours, leading and trailing spaces included (the screens erase old
  // text by printing spaces).  After the 80th column the cursor stands past
  // the end of its row: the next character, or a line end, moves on to the
  // row below.  A line end on row 24 or 25 scrolls rows 1 to 24 up and
  // leaves the cursor on row 24; row 25 never scrolls.

  // The text as one item; the cursor stays right after its last character.
  void printText(std::string_view text);
  // printText, then a line end: the cursor goes to column 1 of the next row
  // (just one row down after an item that filled the row to column 80).  An
  // empty text is a line end alone.
  void printLine(std::string_view text = {});
  // printText, then the step to the next print zone.  The zones are 14
  // columns wide and start at columns 1, 15, 29, 43 and 57.  The gap to the
  // next zone start is filled with spaces only when a whole zone still fits
  // on the row after it; otherwise the line ends and nothing is filled in.
  // So with the cursor before column 57 the next item starts at the next
  // zone start (a cursor standing on a zone start moves on a full 14
  // columns), and with the cursor at column 57 or past it the next item
  // starts in column 1 of the next row.
  void printZone(std::string_view text);
  // The number item: a space (or a minus sign), the digits, a space.
  void printNumber(int16_t n);
  void printNumberLine(int16_t n);

  // The oldest unread key, or an empty text when none is waiting.  When none
  // is waiting the screen is shown and the console waits a short moment for
  // one, so that a key loop does not keep a processor busy.  Ctrl-C is the
  // key 3 here; it ends the program only during a typed line.
  Key pollKey();

  // The three readers take a typed line through the line editor, echoed at
  // the cursor in the current colours, and write no prompt of their own.
  // Enter ends the line on the screen too, so the cursor then stands in
  // column 1 of the row below the typed line.  A line a reader refuses
  // leaves a line end and "Redo from start" (after "Overflow" for a number
  // out of range), and the line is typed again at the cursor, in column 1
  // of the row below the message; the reader returns only an accepted line.
  // Ctrl-C during a line writes "*Break*" and throws ProgramBreak.

  // The whole line exactly as typed, spaces, commas and quotes kept.
  std::string readLine();
  // The line as one text item: leading blanks skipped; then either the text
  // between double quotes (commas kept, a missing closing quote taking the
  // rest of the line) or the text up to a comma or the end, trailing spaces
  // removed.  Anything but spaces after the item (a comma and more text, or
  // text after the closing quote) refuses the line.
  std::string readField();
  // The line as one signed 16-bit number (an empty line is 0; see
  // parseNumber for the forms taken).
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
