// The printer's side of a printout: what the line printer (console/printer.h)
// writes to, and what the printer devices (files/printer_*.h) implement.
#pragma once

#include <chrono>
#include <string_view>

namespace zeph {

// The printer's line end and page feed, as a printer on the parallel port
// takes them.
inline constexpr std::string_view kPrinterLineEnd = "\r\n";
inline constexpr std::string_view kPrinterFormFeed = "\f";
// How long a printer may take nothing of a printout before it is given up
// ("Device timeout").
inline constexpr std::chrono::milliseconds kPrinterStallLimit = std::chrono::seconds(60);

// The printer's side.  The listing reaches it in three kinds of call: the
// text of items (headings, numbers and the entries' own bytes, in code page
// 437, any byte value included), and the listing's own line ends and form
// feeds, which never come as text.  A port that converts the text can thus
// tell an entry's byte 12 from the form feed that ends a page.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Prints text.  A printer that cannot take it throws Failure
  // (base/failure.h) with the printer's message.
  virtual void write(std::string_view text) = 0;
  // Ends the printed line (kPrinterLineEnd on the parallel port).
  virtual void lineEnd() = 0;
  // Feeds the page (kPrinterFormFeed on the parallel port).
  virtual void formFeed() = 0;
  // True when every byte of a text is printed as a character of its own,
  // the bytes below 32 as their code page 437 glyphs; false when those
  // bytes reach the printer as its control bytes and take no column.
  virtual bool printsEveryByte() const { return false; }
  // The printout written since the last end of a job is complete.  A port
  // that hands printouts on as jobs finishes the job here and throws
  // Failure when it failed; a port with nothing open does nothing.
  virtual void endJob() {}
};

}  // namespace zeph
