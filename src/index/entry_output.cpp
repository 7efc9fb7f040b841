#include "index/entry_output.h"

#include <csv.h>

#include <charconv>
#include <cstring>

#include "base/cp437.h"
#include "index/entry_text.h"
#include "index/index_record.h"

namespace zeph {
namespace {

constexpr std::string_view kSeparator = " | ";
constexpr std::string_view kCsvHeader = "issue_code,title,author,line1,line2";
constexpr std::string_view kCsvIssueNumberHeader = ",issue_number";
constexpr std::string_view kCsvRowEnd = "\r\n";

// A field is looked at a machine word at a time: whether a word holds a
// byte of a kind is told by arithmetic on the whole word, exactly as a yes
// or no (a borrow across bytes only ever starts at a byte of that kind).
using Word = uint64_t;
constexpr size_t kWordBytes = sizeof(Word);
constexpr Word kEveryByte = ~Word{0} / 0xFF;  // 0x0101...01
constexpr Word kTopBits = kEveryByte * 0x80;

Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, kWordBytes);
  return word;
}
// Some byte of `word` is below `limit` (at most 0x80).
constexpr Word byteBelow(Word word, uint8_t limit) {
  return (word - kEveryByte * limit) & ~word & kTopBits;
}
constexpr Word byteIs(Word word, char c) {
  return byteBelow(word ^ (kEveryByte * static_cast<uint8_t>(c)), 1);
}
// Some byte of `word` is other than printable ASCII: a control byte, 127
// or a byte of 128 or more.
constexpr Word holdsOtherThanAscii(Word word) {
  return byteBelow(word, ' ') | (word & kTopBits) | byteIs(word, '\x7f');
}
constexpr Word holdsCommaOrQuote(Word word) {
  return byteIs(word, ',') | byteIs(word, '"');
}
static_assert(holdsOtherThanAscii(kEveryByte * ' ') == 0 &&
              holdsOtherThanAscii(kEveryByte * '~') == 0);
static_assert(holdsOtherThanAscii((kEveryByte * 'a') ^ 0x7F) != 0);  // a 0x1E at the bottom
static_assert(holdsCommaOrQuote(kEveryByte * 'a') == 0);
static_assert(holdsCommaOrQuote((kEveryByte * 'a') ^ 0x4D) != 0);  // a comma at the bottom

// What the CSV needs to know of a field's text, looked at a word at a time.
struct TextKinds {
  bool otherThanAscii = false;
  bool commaOrQuote = false;
};

TextKinds kindsOf(std::string_view text) {
  Word other = 0;
  Word commaOrQuote = 0;
  const auto look = [&](Word word) {
    other |= holdsOtherThanAscii(word);
    commaOrQuote |= holdsCommaOrQuote(word);
  };
  const char* const at = text.data();
  const size_t length = text.size();
  if (length < kWordBytes) {
    Word word = kEveryByte * 'a';
    std::memcpy(&word, at, length);
    look(word);
  } else {
    for (size_t from = 0; from + kWordBytes <= length; from += kWordBytes) look(load(at + from));
    look(load(at + length - kWordBytes));
  }
  return {other != 0, commaOrQuote != 0};
}

// `text` quoted, its quotes doubled, by libcsv.  `text` is not in `out`.
void appendQuoted(std::string& out, std::string_view text) {
  const size_t start = out.size();
  // The longest it can be: every byte a quote, doubled, and the two quotes
  // around.
  out.resize(start + 2 * text.size() + 2);
  out.resize(start + csv_write(out.data() + start, out.size() - start, text.data(), text.size()));
}

// One field of a row: its text in UTF-8, quoted (RFC 4180) when it holds a
// comma, a quote or a line break, or starts with a blank that a reader
// could take for padding (a space or a tab).
//
// The field's code page 437 text tells: its UTF-8 keeps printable ASCII as
// it is, makes a zero byte a space and every other byte a character of two
// or three bytes of 128 or more, so a tab, CR or LF never reaches the
// UTF-8, and a comma, quote or leading space there is one in the text (the
// space perhaps a zero byte).
void appendCsvField(std::string& out, std::string_view field) {
  const std::string_view text = entryFieldText(field);
  if (text.empty()) return;
  const TextKinds kinds = kindsOf(text);
  const bool quoted = kinds.commaOrQuote || text.front() == ' ' || text.front() == '\0';
  // Nearly every field: ASCII, its own UTF-8.
  if (!kinds.otherThanAscii) {
    if (quoted)
      appendQuoted(out, text);
    else
      out += text;
    return;
  }
  const size_t start = out.size();
  appendCp437AsUtf8(out, text);
  if (!quoted) return;
  const std::string unquoted = out.substr(start);
  out.resize(start);
  appendQuoted(out, unquoted);
}

}  // namespace

EntryOutput::EntryOutput(const FieldLayout& fields, bool issueNumbers)
    : issueNumbers_(issueNumbers) {
  for (int f = 0; f < fields.count(); ++f)
    fields_.push_back(
        {static_cast<size_t>(fields.offset(f)), static_cast<size_t>(fields.width(f))});
}

std::string_view EntryOutput::field(std::string_view entry, int index) const {
  const FieldSpan& span = fields_.at(static_cast<size_t>(index));
  return entry.substr(span.offset, span.width);
}

void EntryOutput::appendLine(std::string& out, std::string_view entry) const {
  for (int f = 0; f < kIndexFieldCount; ++f) {
    if (f > 0) out += kSeparator;
    appendEntryFieldAsUtf8(out, field(entry, f));
  }
  out += '\n';
}

void EntryOutput::appendCsvHeader(std::string& out) const {
  out += kCsvHeader;
  if (issueNumbers_) out += kCsvIssueNumberHeader;
  out += kCsvRowEnd;
}

void EntryOutput::appendCsvRow(std::string& out, std::string_view entry,
                               std::optional<int16_t> issueNumber) const {
  for (int f = 0; f < kIndexFieldCount; ++f) {
    if (f > 0) out += ',';
    appendCsvField(out, field(entry, f));
  }
  if (issueNumbers_) {
    out += ',';
    if (issueNumber) {
      char digits[8];
      const auto done = std::to_chars(digits, digits + sizeof digits, *issueNumber);
      out.append(digits, done.ptr);
    }
  }
  out += kCsvRowEnd;
}

}  // namespace zeph
