// readField on any line.  The parser accepts exactly the lines that have the
// shape of one item and gives that item; readField at a prompt gives the same
// answer, and after a refused line shows "Redo from start" and reads again.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

struct Field {
  bool accepted = false;
  std::string item;
};

bool onlySpaces(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The item a typed line holds: after leading spaces and tabs, either a
// quoted text (up to the next quote, or the end of the line when there is
// none) followed by nothing but spaces, or a text with no comma in it whose
// trailing spaces do not count.  Any other line is refused.
Field fieldOf(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    const size_t close = rest.find('"');
    if (close == std::string_view::npos) return {true, std::string(rest)};
    return {onlySpaces(rest.substr(close + 1)), std::string(rest.substr(0, close))};
  }
  if (rest.find(',') != std::string_view::npos) return {false, {}};
  return {true, std::string(trimTrailingBlanks(rest))};
}

// The line as typed at a prompt: the characters the line editor types as
// themselves, no more than it holds.
std::string typable(std::string_view bytes) {
  std::string line;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 32 && line.size() < 255) line += c;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  std::string item = "left over";
  const bool accepted = parseField(line, item);
  const Field want = fieldOf(line);
  ZEPH_CHECK(accepted == want.accepted);
  if (accepted) ZEPH_CHECK(item == want.item);

  // At a prompt on row 2: a refused line leaves the typed line, an empty row,
  // "Redo from start", then the line typed next.
  const std::string typed = typable(line);
  const Field expected = fieldOf(typed);
  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con(term, printer);
  con.locate(2, 1);
  term.type(typed + "\r");
  term.type("next\r");
  const std::string got = con.readField();
  const Screen& screen = con.screen();
  if (expected.accepted) {
    ZEPH_CHECK(got == expected.item);
    ZEPH_CHECK(con.readField() == "next");
  } else {
    ZEPH_CHECK(got == "next");
    ZEPH_CHECK(screen.col() == 1 && screen.row() >= 6);
    ZEPH_CHECK(screen.rowText(screen.row() - 1) == "next");
    ZEPH_CHECK(screen.rowText(screen.row() - 2) == "Redo from start");
    ZEPH_CHECK(screen.rowText(screen.row() - 3).empty());
  }
  return 0;
}
