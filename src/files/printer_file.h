// The printer on the first parallel port, realised as the file LPT1.PRN in
// the current directory: printed bytes are appended to it unchanged.  A file
// that cannot be opened or written fails with "Device fault".
#pragma once

#include <string_view>

#include "console/printer.h"
#include "files/storage.h"

namespace zeph {

inline constexpr std::string_view kPrinterFileName = "LPT1.PRN";

class PrinterFile : public PrinterPort {
 public:
  explicit PrinterFile(Storage& storage) : storage_(storage) {}
  ~PrinterFile() override;
  void write(std::string_view bytes) override;
  void lineEnd() override { write(kPrinterLineEnd); }
  void formFeed() override { write(kPrinterFormFeed); }

 private:
  Storage& storage_;
  FileHandle handle_ = 0;
};

}  // namespace zeph
