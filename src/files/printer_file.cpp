#include "files/printer_file.h"

#include "base/failure.h"

namespace zeph {

PrinterFile::~PrinterFile() {
  try {
    if (handle_ != 0 && storage_.isOpen(handle_)) storage_.close(handle_);
  } catch (...) {
    // Nothing more can be told about a printer that is going away.
  }
}

void PrinterFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  try {
    // Opened at the first write and kept open; opened again if every file
    // was closed in between.
    if (handle_ == 0 || !storage_.isOpen(handle_))
      handle_ = storage_.openAppendWithin(kPrinterFileName, stallLimit_);
    storage_.write(handle_, 0, bytes.data(), bytes.size());
  } catch (const Failure& f) {
    if (std::string_view(f.what()) == kDeviceTimeout) throw;
    throw Failure("Device fault");
  }
}

}  // namespace zeph
