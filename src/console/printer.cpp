#include "console/printer.h"

#include "console/text_console.h"

namespace zeph {
namespace {

constexpr int kPrinterWidth = 80;
// The first byte a printer on the parallel port prints rather than obeys.
constexpr uint8_t kFirstPrintable = 32;

}  // namespace

bool Printer::takesColumn(char c) const {
  return port_.printsEveryByte() || static_cast<uint8_t>(c) >= kFirstPrintable;
}

void Printer::lineEnd() {
  port_.lineEnd();
  column_ = 0;
}

// One item with the fit rule, and the printer's own line end after the 80th
// printed character.
void Printer::item(std::string_view text) {
  int width = 0;
  for (const char c : text)
    if (takesColumn(c)) ++width;
  if (width > kPrinterWidth - column_ && column_ != 0) lineEnd();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!takesColumn(text[i]) || ++column_ < kPrinterWidth) continue;
    port_.write(text.substr(start, i + 1 - start));
    lineEnd();
    start = i + 1;
  }
  if (start < text.size()) port_.write(text.substr(start));
}

void Printer::text(std::string_view text) {
  item(text);
}

void Printer::line(std::string_view text) {
  item(text);
  lineEnd();
}

void Printer::number(int16_t n) {
  item(numberItem(n));
}

void Printer::formFeed() {
  port_.formFeed();
  lineEnd();
}

void Printer::endJob() {
  column_ = 0;
  port_.endJob();
}

}  // namespace zeph
