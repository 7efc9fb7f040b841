// readNumber on any line.  Every line is either refused, refused for
// "Overflow", or read as the value it stands for, worked out here exactly in
// integers (rounded half to even) and within -32768..32767; readNumber at a
// prompt gives the same answer, with "Overflow" and "Redo from start" shown
// after a refused line.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

// Wide enough for 36 digits and for 10^38.
__extension__ typedef __int128 Wide;

struct Number {
  enum Kind { Refused, Overflow, Value, TooLong } kind = Refused;
  int value = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitOf(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

bool onlySpacesFrom(std::string_view line, size_t i) {
  return line.find_first_not_of(' ', i) == std::string_view::npos;
}

Number inRange(Wide value) {
  if (value < -32768 || value > 32767) return {Number::Overflow, 0};
  return {Number::Value, static_cast<int>(value)};
}

// "&H" with hexadecimal digits, "&O" or "&" with octal ones: the 16-bit
// pattern they spell, so &HFFFF is -1 and more than 16 bits overflow.
Number radixNumber(std::string_view line, size_t i) {
  int base = 8;
  if (i < line.size() && (line[i] == 'H' || line[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < line.size() && (line[i] == 'O' || line[i] == 'o')) {
    ++i;
  }
  const size_t first = i;
  uint64_t bits = 0;
  for (; i < line.size() && digitOf(line[i]) < base; ++i)
    bits = std::min<uint64_t>(
        bits * static_cast<uint64_t>(base) + static_cast<uint64_t>(digitOf(line[i])),
        uint64_t{1} << 20);
  if (i == first || !onlySpacesFrom(line, i)) return {};
  if (bits > 0xFFFF) return {Number::Overflow, 0};
  return {Number::Value, bits > 0x7FFF ? static_cast<int>(bits) - 0x10000 : static_cast<int>(bits)};
}

// What a typed line stands for: spaces, an optional sign, digits with an
// optional fraction (at least one digit in all), an optional exponent (E or
// D, a sign, digits), then spaces.  The value is the digits times a power of
// ten, rounded to an integer with halves going to the even one.
Number numberOf(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return {Number::Value, 0};
  if (line[i] == '&') return radixNumber(line, i + 1);
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  std::string digits;
  int64_t fractionDigits = 0;
  for (; i < line.size() && isDigit(line[i]); ++i) digits += line[i];
  if (i < line.size() && line[i] == '.')
    for (++i; i < line.size() && isDigit(line[i]); ++i, ++fractionDigits) digits += line[i];
  if (digits.empty()) return {};
  int64_t exponent = 0;
  if (i < line.size() && std::string_view("EeDd").find(line[i]) != std::string_view::npos) {
    ++i;
    bool negativeExponent = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negativeExponent = line[i++] == '-';
    const size_t first = i;
    for (; i < line.size() && isDigit(line[i]); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (line[i] - '0'), 100000000);
    if (i == first) return {};
    if (negativeExponent) exponent = -exponent;
  }
  if (!onlySpacesFrom(line, i)) return {};

  const size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return {Number::Value, 0};
  const std::string significant = digits.substr(lead);
  if (significant.size() > 36) return {Number::TooLong, 0};
  Wide mantissa = 0;
  for (char c : significant) mantissa = mantissa * 10 + (c - '0');
  const int64_t scale = exponent - fractionDigits;
  Wide magnitude = 0;
  if (scale >= 0) {
    // At least 10^6 once the digits and the scale reach seven places.
    if (static_cast<int64_t>(significant.size()) + scale > 6) return {Number::Overflow, 0};
    magnitude = mantissa;
    for (int64_t k = 0; k < scale; ++k) magnitude *= 10;
  } else if (-scale <= 38) {
    Wide power = 1;
    for (int64_t k = 0; k < -scale; ++k) power *= 10;
    magnitude = mantissa / power;
    const Wide twice = 2 * (mantissa % power);
    if (twice > power || (twice == power && magnitude % 2 == 1)) ++magnitude;
  }  // else below 10^-2 of a unit: rounds to 0
  return inRange(negative ? -magnitude : magnitude);
}

std::string typable(std::string_view bytes) {
  std::string line;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 32 && line.size() < 255) line += c;
  return line;
}

void checkParse(const Number& want, bool accepted, bool overflow, int value) {
  switch (want.kind) {
    case Number::Refused:
      ZEPH_CHECK(!accepted && !overflow);
      break;
    case Number::Overflow:
      ZEPH_CHECK(!accepted && overflow);
      break;
    case Number::Value:
      ZEPH_CHECK(accepted && !overflow);
      ZEPH_CHECK(value == want.value);
      break;
    case Number::TooLong:
      // Too many digits to work out here: still a value or an overflow.
      ZEPH_CHECK(accepted != overflow);
      break;
  }
  if (accepted) ZEPH_CHECK(value >= -32768 && value <= 32767);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  int16_t value = 4321;
  bool overflow = false;
  const bool accepted = parseNumber(line, value, overflow);
  checkParse(numberOf(line), accepted, overflow, value);

  // At a prompt on row 2, followed by a line that holds 7.
  const std::string typed = typable(line);
  int16_t typedValue = 4321;
  bool typedOverflow = false;
  const bool typedAccepted = parseNumber(typed, typedValue, typedOverflow);
  checkParse(numberOf(typed), typedAccepted, typedOverflow, typedValue);
  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con(term, printer);
  con.locate(2, 1);
  term.type(typed + "\r");
  term.type("7\r");
  const int16_t got = con.readNumber();
  const Screen& screen = con.screen();
  if (typedAccepted) {
    ZEPH_CHECK(got == typedValue);
    ZEPH_CHECK(con.readNumber() == 7);
  } else {
    ZEPH_CHECK(got == 7);
    const int row = screen.row();
    ZEPH_CHECK(screen.col() == 1 && row >= (typedOverflow ? 7 : 6));
    ZEPH_CHECK(screen.rowText(row - 1) == "7");
    ZEPH_CHECK(screen.rowText(row - 2) == "Redo from start");
    if (typedOverflow) {
      ZEPH_CHECK(screen.rowText(row - 3) == "Overflow");
      ZEPH_CHECK(screen.rowText(row - 4).empty());
    } else {
      ZEPH_CHECK(screen.rowText(row - 3).empty());
    }
  }
  return 0;
}
