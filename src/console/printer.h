// The line printer: the console's print items (same fit rule as the screen,
// width 80), CR LF line ends and the printer's own line end after the 80th
// printable character.  Bytes go to a PrinterPort, one printout at a time:
// a printout is one print job, from its first byte to endJob().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends bytes, unchanged, to the printer.  A printer that cannot take them
  // throws Failure (console/failure.h) with the printer's message.
  virtual void write(std::string_view bytes) = 0;
  // The printout written since the last end of a job is complete.  A port
  // that hands printouts on as jobs finishes the job here and throws
  // Failure when it failed; a port with nothing open does nothing.
  virtual void endJob() {}
};

class Printer {
 public:
  explicit Printer(PrinterPort& port) : port_(port) {}

  void text(std::string_view text);
  void line(std::string_view text);
  void number(int16_t n);
  // Ends the printout as one job (PrinterPort::endJob); the next printout
  // starts on a fresh line.
  void endJob();
  // Printable columns used on the current printed line (0..79).
  int column() const { return column_; }

 private:
  void item(std::string_view text);
  PrinterPort& port_;
  int column_ = 0;
};

}  // namespace zeph
