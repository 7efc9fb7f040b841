// The line printer: the console's print items (same fit rule as the screen,
// width 80), CR LF line ends and the printer's own line end after the 80th
// printed character.  Bytes go to a PrinterPort (base/printer_port.h), one
// printout at a time: a printout is one print job, from its first byte to
// endJob().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/printer_port.h"

namespace zeph {

class Printer {
 public:
  explicit Printer(PrinterPort& port) : port_(port) {}

  void text(std::string_view text);
  void line(std::string_view text);
  void number(int16_t n);
  // The form feed that ends a page, then the line end.
  void formFeed();
  // Ends the printout as one job (PrinterPort::endJob); the next printout
  // starts on a fresh line.
  void endJob();
  // Printed columns used on the current printed line (0..79).
  int column() const { return column_; }

 private:
  void item(std::string_view text);
  bool takesColumn(char c) const;
  void lineEnd();
  PrinterPort& port_;
  int column_ = 0;
};

}  // namespace zeph
