#include "cli/csv_reader.h"

#include <csv.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace zeph::cli {

namespace {

// No byte counts as a blank to be dropped from the ends of a field: RFC
// 4180 keeps them, and an entry's text may start with blanks.
int noBlanks(unsigned char) {
  return 0;
}

bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

struct CsvReader::Parser {
  csv_parser p;
};

CsvReader::CsvReader(std::function<void(CsvRecord&)> onRecord, size_t longestRecord)
    : parser_(std::make_unique<Parser>()),
      onRecord_(std::move(onRecord)),
      longestRecord_(longestRecord) {
  // Strict: a stray quote is an error, and so is a quoted field left open
  // at the end, rather than being taken as text.
  if (csv_init(&parser_->p, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw std::runtime_error("the CSV reader cannot be set up");
  csv_set_space_func(&parser_->p, noBlanks);
}

CsvReader::~CsvReader() {
  csv_free(&parser_->p);
}

// libcsv is C: nothing may be thrown through it.  What a callback throws
// is kept and thrown again once the parser has returned.
void CsvReader::endField(void* data, size_t size, void* self) {
  auto& reader = *static_cast<CsvReader*>(self);
  if (reader.thrown_) return;
  try {
    reader.record_.fields.emplace_back(static_cast<const char*>(data), size);
  } catch (...) {
    reader.thrown_ = std::current_exception();
  }
}

void CsvReader::endRecord(int /*terminator*/, void* self) {
  auto& reader = *static_cast<CsvReader*>(self);
  reader.betweenRecords_ = true;
  if (reader.thrown_ || reader.stopped_) return;
  try {
    reader.onRecord_(reader.record_);
  } catch (...) {
    reader.thrown_ = std::current_exception();
  }
  reader.record_.fields.clear();
}

void CsvReader::rethrow() {
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

bool CsvReader::feed(std::string_view bytes) {
  if (fault_ != Fault::None || stopped_) return false;
  if (!started_) {
    start_.append(bytes);
    if (start_.size() < kUtf8ByteOrderMark.size() && kUtf8ByteOrderMark.starts_with(start_))
      return true;
    started_ = true;
    std::string first = std::move(start_);
    if (std::string_view(first).starts_with(kUtf8ByteOrderMark))
      first.erase(0, kUtf8ByteOrderMark.size());
    return parse(first);
  }
  return parse(bytes);
}

// The input goes to the parser in pieces that end at a line end, so that
// the line of every byte is known: a record can only end at a line end (or
// at the end of the input), and it starts at the first byte after the
// record before that is no line end.
bool CsvReader::parse(std::string_view piece) {
  while (!piece.empty()) {
    size_t end = 0;
    while (end < piece.size() && !isLineEnd(piece[end])) ++end;
    const bool lineEnd = end < piece.size();
    if (betweenRecords_ && end > 0) {
      betweenRecords_ = false;
      record_.line = line_;
      recordBytes_ = 0;
    }
    const size_t length = lineEnd ? end + 1 : end;
    if (!betweenRecords_) {
      recordBytes_ += length;
      if (longestRecord_ > 0 && recordBytes_ > longestRecord_) {
        fault_ = Fault::TooLong;
        return false;
      }
    }
    const size_t parsed = csv_parse(&parser_->p, piece.data(), length, endField, endRecord, this);
    rethrow();
    if (stopped_) return false;
    if (parsed != length) {
      fault_ = csv_error(&parser_->p) == CSV_EPARSE ? Fault::BadQuote : Fault::NoMemory;
      return false;
    }
    // CR LF is one line end, and so are CR and LF alone.
    if (end > 0) afterCr_ = false;
    if (lineEnd) {
      if (piece[end] == '\r' || !afterCr_) ++line_;
      afterCr_ = piece[end] == '\r';
    }
    piece.remove_prefix(length);
  }
  return true;
}

bool CsvReader::finish() {
  if (fault_ != Fault::None || stopped_) return false;
  if (!started_) {
    started_ = true;
    if (!parse(std::exchange(start_, {}))) return false;
  }
  const int finished = csv_fini(&parser_->p, endField, endRecord, this);
  rethrow();
  if (stopped_) return false;
  if (finished != 0) {
    fault_ = csv_error(&parser_->p) == CSV_EPARSE ? Fault::Unterminated : Fault::NoMemory;
    return false;
  }
  return true;
}

}  // namespace zeph::cli
