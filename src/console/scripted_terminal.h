// A terminal for tests: keys are queued by the test (at once, or at a moment
// of a virtual clock), time passes only when the program waits, and bells,
// presents and printed bytes are recorded.  Nothing ever sleeps.
//
// When the program waits idly for a key (a key loop or a line) and the script
// holds no more keys, the port throws ScriptEnded: the test then looks at the
// screen the program left.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer.h"
#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

class ScriptEnded : public std::runtime_error {
 public:
  ScriptEnded() : std::runtime_error("the script has no more keys") {}
};

class ScriptedTerminal : public TerminalPort {
 public:
  // Queues each byte of `text` as one key, available at once ("\r" is Enter).
  void type(std::string_view text);
  // Queues one key text (for example keys::scan(keys::kUp)).
  void key(const Key& k);
  // Queues a key that arrives `delayMs` after the current virtual time.
  void keyAfter(int64_t delayMs, const Key& k);

  void present(const Screen& screen) override;
  void waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) override;
  int64_t nowMs() override { return now_; }
  void bell() override { ++bells_; }
  Date today() override { return date_; }

  void setToday(Date d) { date_ = d; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  // The screen as last presented.
  const Screen& shown() const { return shown_; }
  // Keys still queued.
  size_t pending() const { return queue_.size(); }

 private:
  struct Timed {
    int64_t at;
    Key key;
  };
  std::deque<Timed> queue_;  // in order of arrival time
  int64_t now_ = 0;
  int bells_ = 0;
  int presents_ = 0;
  Date date_{1995, 3, 7};
  Screen shown_;
};

// A printer for tests: keeps every byte sent to it, and can be told to fail.
class RecordingPrinter : public PrinterPort {
 public:
  void write(std::string_view bytes) override;
  void lineEnd() override { write(kPrinterLineEnd); }
  void formFeed() override { write(kPrinterFormFeed); }
  const std::string& bytes() const { return bytes_; }
  // From now on every write fails with `message` (empty: never).
  void failWith(std::string message) { failure_ = std::move(message); }

 private:
  std::string bytes_;
  std::string failure_;
};

}  // namespace zeph
