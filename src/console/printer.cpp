#include "console/printer.h"

#include "console/text_console.h"

namespace zeph {
namespace {

constexpr int kPrinterWidth = 80;
constexpr std::string_view kCrLf = "\r\n";

bool printable(char c) {
  return static_cast<uint8_t>(c) >= 32;
}

// The bytes of one item starting at `column`, with the fit rule and the
// printer's own line end after the 80th printable character; `column` is
// moved on.
std::string layOut(std::string_view text, int& column) {
  std::string bytes;
  int width = 0;
  for (char c : text)
    if (printable(c)) ++width;
  if (width > kPrinterWidth - column && column != 0) {
    bytes += kCrLf;
    column = 0;
  }
  for (char c : text) {
    bytes += c;
    if (!printable(c)) continue;
    if (++column == kPrinterWidth) {
      bytes += kCrLf;
      column = 0;
    }
  }
  return bytes;
}

}  // namespace

void Printer::item(std::string_view text) {
  int column = column_;
  const std::string bytes = layOut(text, column);
  if (!bytes.empty()) port_.write(bytes);
  column_ = column;
}

void Printer::text(std::string_view text) {
  item(text);
}

void Printer::line(std::string_view text) {
  int column = column_;
  std::string bytes = layOut(text, column);
  bytes += kCrLf;
  port_.write(bytes);
  column_ = 0;
}

void Printer::number(int16_t n) {
  item(numberItem(n));
}

void Printer::endJob() {
  column_ = 0;
  port_.endJob();
}

}  // namespace zeph
