// What the list, the viewer and the printer share: the breaking of the
// description into pieces, the catalogue's record for a file and the number
// of entries a run shows.

#include <algorithm>

#include "base/cp437.h"
#include "base/text.h"
#include "files/result_catalogue.h"
#include "results/results.h"

namespace zeph {
namespace {

// Blanks are looked for at characters 25 to 40 of the text examined.
constexpr size_t kFirstBreak = 25;
constexpr size_t kLongestPiece = 40;

struct Piece {
  size_t length;
  bool endsAtBlank;
};

// The piece at the front of `text`: up to and including its first blank at
// characters 25 to 40, or the first 40 characters when there is none there.
Piece frontPiece(std::string_view text) {
  const size_t limit = std::min(text.size(), kLongestPiece);
  for (size_t at = kFirstBreak - 1; at < limit; ++at)
    if (text[at] == ' ') return {at + 1, true};
  return {limit, false};
}

std::string_view from(std::string_view text, size_t at) {
  return at < text.size() ? text.substr(at) : std::string_view();
}

}  // namespace

DescriptionPieces splitDescription(std::string_view line1) {
  DescriptionPieces pieces;
  const Piece first = frontPiece(line1);
  pieces.piece1 = line1.substr(0, first.length);
  // After a blank the next piece begins with that blank; after a hard break
  // it begins with the character that follows.
  const size_t start2 = first.endsAtBlank ? first.length - 1 : first.length;
  const std::string_view rest2 = from(line1, start2);
  const Piece second = frontPiece(rest2);
  pieces.piece2 = rest2.substr(0, second.length);
  pieces.piece3 = from(line1, start2 + second.length).substr(0, kLongestPiece);
  return pieces;
}

CatalogueEntry catalogueEntryFor(Program& program, std::string_view fileName) {
  const std::string wanted = upperAscii(trimTrailingBlanks(fileName));
  ResultCatalogue catalogue(program.files, program.state.catalogueName);
  catalogue.open();
  CatalogueEntry entry;
  for (int slot = 1; slot <= kSlotCount && !entry.found; ++slot) {
    catalogue.read(slot);
    const std::string_view stored = catalogue.file().fieldView(catalogue.fields(), kFileName);
    if (upperAscii(trimTrailingBlanks(stored)) != wanted) continue;
    entry.found = true;
    entry.entryCount = catalogue.entryCount();
    entry.string1 = catalogue.string1();
    entry.string2 = catalogue.string2();
  }
  catalogue.close();
  return entry;
}

int16_t entriesToShow(int16_t entryTotal, int64_t recordsHeld) {
  if (entryTotal < 1) return 0;
  return static_cast<int16_t>(std::min<int64_t>(entryTotal, recordsHeld));
}

}  // namespace zeph
