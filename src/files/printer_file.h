// The printer on the first parallel port, realised as the file LPT1.PRN in
// the current directory: printed bytes are appended to it unchanged.  The
// file may lead to a FIFO or a device: a printer that takes nothing for the
// stall limit (nobody reads the FIFO, the device is stopped) fails with
// "Device timeout", and never holds the program for good.  A file that
// cannot be opened or written otherwise fails with "Device fault".
#pragma once

#include <chrono>
#include <string_view>

#include "base/printer_port.h"
#include "files/storage.h"

namespace zeph {

inline constexpr std::string_view kPrinterFileName = "LPT1.PRN";

class PrinterFile : public PrinterPort {
 public:
  explicit PrinterFile(Storage& storage, std::chrono::milliseconds stallLimit = kPrinterStallLimit)
      : storage_(storage), stallLimit_(stallLimit) {}
  ~PrinterFile() override;
  void write(std::string_view bytes) override;
  void lineEnd() override { write(kPrinterLineEnd); }
  void formFeed() override { write(kPrinterFormFeed); }

 private:
  Storage& storage_;
  std::chrono::milliseconds stallLimit_;
  FileHandle handle_ = 0;
};

}  // namespace zeph
