#include "console/text_console.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "console/line_editor.h"

namespace zeph {
namespace {

constexpr int kZoneWidth = 14;
constexpr int kPollWaitMs = 50;

}  // namespace

TextConsole::TextConsole(TerminalPort& port, PrinterPort& printer)
    : port_(port), printer_(printer) {}

void TextConsole::clearScreen() {
  screen_.clear();
}

void TextConsole::locate(int row, int col) {
  screen_.setCursor(row, col);
}

void TextConsole::setColour(int fg, int bg) {
  screen_.setColour(fg, bg);
}

void TextConsole::setColour(int fg) {
  screen_.setColour(fg);
}

void TextConsole::item(std::string_view text) {
  if (static_cast<int>(text.size()) > screen_.room() && screen_.col() != 1) screen_.lineEnd();
  for (char c : text) screen_.putChar(static_cast<uint8_t>(c));
}

void TextConsole::printText(std::string_view text) {
  item(text);
}

void TextConsole::printLine(std::string_view text) {
  item(text);
  screen_.lineEnd();
}

void TextConsole::printZone(std::string_view text) {
  item(text);
  const int col = screen_.col();
  const int nextZone = 1 + kZoneWidth * ((col - 1) / kZoneWidth + 1);
  const int spaces = nextZone - col;
  if (!screen_.pastEnd() && spaces + kZoneWidth <= screen_.room()) {
    for (int i = 0; i < spaces; ++i) screen_.putChar(' ');
  } else {
    screen_.lineEnd();
  }
}

void TextConsole::printNumber(int16_t n) {
  item(numberItem(n));
}

void TextConsole::printNumberLine(int16_t n) {
  item(numberItem(n));
  screen_.lineEnd();
}

void TextConsole::present() {
  port_.present(screen_);
}

void TextConsole::breakProgram() {
  printLine("*Break*");
  present();
  throw ProgramBreak();
}

void TextConsole::waitForKeys(int timeoutMs, WaitKind kind) {
  present();
  try {
    port_.waitForKeys(timeoutMs, kind, buffer_);
  } catch (const ProgramBreak&) {
    // The terminal could show nothing and read no key: Ctrl-C ends the
    // program wherever it is.
    buffer_.clear();
    breakProgram();
  }
}

Key TextConsole::pollKey() {
  if (buffer_.empty()) waitForKeys(kPollWaitMs, WaitKind::Idle);
  if (buffer_.empty()) return {};
  Key key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

Key TextConsole::nextEditorKey() {
  while (buffer_.empty()) waitForKeys(-1, WaitKind::Idle);
  Key key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

std::string TextConsole::editLine() {
  LineEditor editor(
      screen_, [this] { return nextEditorKey(); }, [this] { port_.bell(); });
  std::optional<std::string> line = editor.run();
  if (!line) {
    buffer_.clear();
    breakProgram();
  }
  screen_.lineEnd();
  return *line;
}

void TextConsole::refuse(bool overflow) {
  screen_.lineEnd();
  if (overflow) printLine("Overflow");
  printLine("Redo from start");
}

std::string TextConsole::readLine() {
  return editLine();
}

std::string TextConsole::readField() {
  for (;;) {
    const std::string line = editLine();
    std::string field;
    if (parseField(line, field)) return field;
    refuse(false);
  }
}

int16_t TextConsole::readNumber() {
  for (;;) {
    const std::string line = editLine();
    int16_t value = 0;
    bool overflow = false;
    if (parseNumber(line, value, overflow)) return value;
    refuse(overflow);
  }
}

void TextConsole::beep() {
  port_.bell();
}

void TextConsole::pause(int seconds) {
  // Keys already typed are taken first, so that only a key arriving during
  // the wait ends it.
  waitForKeys(0, WaitKind::Pause);
  const size_t waiting = buffer_.size();
  const int64_t deadline = port_.nowMs() + int64_t{seconds} * 1000;
  for (;;) {
    const int64_t left = deadline - port_.nowMs();
    if (left <= 0) break;
    waitForKeys(static_cast<int>(left), WaitKind::Pause);
    if (buffer_.size() > waiting) break;
  }
}

void TextConsole::printerText(std::string_view text) {
  printer_.text(text);
}

void TextConsole::printerLine(std::string_view text) {
  printer_.line(text);
}

void TextConsole::printerNumber(int16_t n) {
  printer_.number(n);
}

void TextConsole::printerFormFeed() {
  printer_.formFeed();
}

void TextConsole::printerEndJob() {
  printer_.endJob();
}

PrintJob::~PrintJob() {
  if (ended_) return;
  try {
    con_.printerEndJob();
  } catch (const Failure&) {
    // The failure that ended the printout half-way is the one told.
  }
}

void PrintJob::finish() {
  ended_ = true;
  con_.printerEndJob();
}

std::string TextConsole::today() {
  const Date d = port_.today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month, d.day, d.year);
  return text;
}

namespace {

bool onlySpacesFrom(std::string_view line, size_t i) {
  return line.find_first_not_of(' ', i) == std::string_view::npos;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// "&H..." and "&O..." (or "&..."): a 16-bit pattern, so &HFFFF is -1.
bool parseRadix(std::string_view line, size_t i, int16_t& value, bool& overflow) {
  int base = 8;
  if (i < line.size() && (line[i] == 'H' || line[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < line.size() && (line[i] == 'O' || line[i] == 'o')) {
    ++i;
  }
  const size_t first = i;
  uint32_t bits = 0;
  bool tooBig = false;
  for (; i < line.size() && digitValue(line[i]) < base; ++i) {
    bits = bits * static_cast<uint32_t>(base) + static_cast<uint32_t>(digitValue(line[i]));
    if (bits > 0xFFFF) {
      tooBig = true;
      bits = 0x10000;  // stays out of range, never wraps
    }
  }
  if (i == first || !onlySpacesFrom(line, i)) return false;
  if (tooBig) {
    overflow = true;
    return false;
  }
  value = static_cast<int16_t>(bits > 0x7FFF ? static_cast<int32_t>(bits) - 0x10000
                                             : static_cast<int32_t>(bits));
  return true;
}

}  // namespace

bool parseField(std::string_view line, std::string& item) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) {
    item.clear();
    return true;
  }
  if (line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      item = std::string(line.substr(i + 1));
      return true;
    }
    item = std::string(line.substr(i + 1, close - i - 1));
    return onlySpacesFrom(line, close + 1);
  }
  const size_t comma = line.find(',', i);
  std::string_view text =
      line.substr(i, comma == std::string_view::npos ? line.size() - i : comma - i);
  text = trimTrailingBlanks(text);
  item = std::string(text);
  return comma == std::string_view::npos;
}

bool parseNumber(std::string_view line, int16_t& value, bool& overflow) {
  overflow = false;
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) {
    value = 0;
    return true;
  }
  if (line[i] == '&') return parseRadix(line, i + 1, value, overflow);

  const size_t n = line.size();
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  std::string digits;  // integer and fraction digits together
  int64_t fractionDigits = 0;
  for (; i < n && isDigit(line[i]); ++i) digits += line[i];
  if (i < n && line[i] == '.')
    for (++i; i < n && isDigit(line[i]); ++i, ++fractionDigits) digits += line[i];
  if (digits.empty()) return false;
  int64_t exponent = 0;
  if (i < n && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (line[i] == '+' || line[i] == '-')) negativeExponent = line[i++] == '-';
    const size_t first = i;
    for (; i < n && isDigit(line[i]); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (line[i] - '0'), 1000000);
    if (i == first) return false;
    if (negativeExponent) exponent = -exponent;
  }
  if (!onlySpacesFrom(line, i)) return false;

  // The value is digits x 10^scale, worked out exactly and rounded half to
  // even.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  const int64_t scale = exponent - fractionDigits;
  const int64_t length = static_cast<int64_t>(digits.size());
  std::string whole;
  std::string fraction;
  if (scale >= 0) {
    if (!digits.empty() && length + scale > 6) {
      overflow = true;
      return false;
    }
    if (!digits.empty()) whole = digits + std::string(static_cast<size_t>(scale), '0');
  } else if (-scale <= length) {
    whole = digits.substr(0, static_cast<size_t>(length + scale));
    fraction = digits.substr(static_cast<size_t>(length + scale));
  }  // else: below a tenth, which rounds to 0
  if (whole.size() > 6) {
    overflow = true;
    return false;
  }
  int32_t magnitude = whole.empty() ? 0 : std::stoi(whole);
  if (!fraction.empty()) {
    const bool aboveHalf =
        fraction[0] > '5' ||
        (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string::npos);
    const bool half = fraction[0] == '5' && !aboveHalf;
    if (aboveHalf || (half && magnitude % 2 == 1)) ++magnitude;
  }
  const int32_t result = negative ? -magnitude : magnitude;
  if (result < -32768 || result > 32767) {
    overflow = true;
    return false;
  }
  value = static_cast<int16_t>(result);
  return true;
}

std::string numberItem(int16_t n) {
  const std::string digits = std::to_string(n < 0 ? -int{n} : int{n});
  return (n < 0 ? "-" : " ") + digits + " ";
}

}  // namespace zeph
