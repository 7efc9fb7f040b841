// Reading CSV (RFC 4180: fields separated by commas, records by CR LF, LF
// or CR alone, each of which counts as one line end, a field with a comma, a quote or a line end
// quoted whole and each of its quotes doubled) with libcsv, record by record, each record with the
// physical line it starts on.  Blanks are part of a field, quoted or not;
// empty lines between records are skipped.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::cli {

// The UTF-8 byte order mark, which some spreadsheets need before they read
// a CSV file as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct CsvRecord {
  int64_t line = 0;  // the line the record starts on, from 1
  std::vector<std::string> fields;
};

class CsvReader {
 public:
  enum class Fault {
    None,
    BadQuote,      // a quote inside a field that is not quoted, or
                   // something other than a comma or a line end after the
                   // closing quote of a quoted field
    Unterminated,  // a quoted field still open at the end of the input
    TooLong,       // a record longer than the longest one wanted
    NoMemory,
  };

  // `onRecord` is called with every whole record, in order.  A record of
  // more than `longestRecord` bytes (its line ends counted, 0: no limit) is
  // a fault as soon as that many have been fed, so that what is held of it
  // stays bounded.
  explicit CsvReader(std::function<void(CsvRecord&)> onRecord, size_t longestRecord = 0);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next bytes of the input, in pieces of any size.  A UTF-8 byte
  // order mark at the very start is skipped.  False once the input is
  // faulty or stopped; nothing after a fault is read.  What `onRecord` throws comes
  // out of here (and of finish()).
  bool feed(std::string_view bytes);
  // The end of the input: the last record, when no line end closed it.
  bool finish();

  // Called from `onRecord`: no record after this one is read, and feed()
  // and finish() give false from then on, with no fault.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  Fault fault() const { return fault_; }
  // The line of the record the fault is in.
  int64_t faultLine() const { return record_.line; }

 private:
  static void endField(void* data, size_t size, void* self);
  static void endRecord(int terminator, void* self);
  bool parse(std::string_view piece);
  void rethrow();

  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::function<void(CsvRecord&)> onRecord_;
  CsvRecord record_;
  size_t longestRecord_;
  int64_t line_ = 1;      // the line of the next byte
  bool afterCr_ = false;  // the last byte was a CR: an LF now ends no new line
  bool betweenRecords_ = true;
  size_t recordBytes_ = 0;  // of the record being read
  std::string start_;       // the first bytes, until a byte order mark is ruled out
  bool started_ = false;
  Fault fault_ = Fault::None;
  bool stopped_ = false;
  std::exception_ptr thrown_;
};

}  // namespace zeph::cli
