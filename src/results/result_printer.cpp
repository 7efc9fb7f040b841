// The printer: a result file printed eight entries to a page, each page
// with a heading that names the file, the page out of the page count, the
// date and the search strings, and a closing line that counts the entries.

#include <algorithm>
#include <string>

#include "base/cp437.h"
#include "base/text.h"
#include "results/results.h"
#include "ui/colours.h"

namespace zeph {
namespace {

constexpr int kEntriesPerPage = 8;
const std::string kRule(80, '-');

struct PageHeading {
  std::string_view fileName;
  int16_t page;
  int16_t pages;
  std::string_view string1;  // all 25 characters
  std::string_view string2;
};

void printHeading(TextConsole& con, const PageHeading& h) {
  con.printerText("                            Contents of : ");
  con.printerLine(h.fileName);
  con.printerLine("");
  con.printerText("     Page ");
  con.printerNumber(h.page);
  con.printerText("of");
  con.printerNumber(h.pages);
  con.printerText("                                   Print Date : ");
  con.printerLine(con.today());
  con.printerLine("                              Search String Entered   ");
  con.printerText("     String 1: ");
  con.printerText(upperAscii(h.string1));
  con.printerText("String 2: ");
  con.printerLine(upperAscii(trimTrailingBlanks(h.string2)));
  con.printerLine(kRule);
}

// Five printed lines: the left column up to the bar in column 41, the
// description from column 42.
void printEntry(TextConsole& con, const EntryTexts& entry) {
  const DescriptionPieces pieces = splitDescription(entry[kLine1]);
  const std::string_view piece2 = pieces.piece2;
  con.printerText(" ISSUE  : ");
  con.printerText(entry[kIssueCode]);
  con.printerText(std::string(20, ' '));
  con.printerText("|");
  con.printerLine(pieces.piece1);
  con.printerText(" TITLE  : ");
  con.printerText(entry[kTitle]);
  con.printerText("|");
  con.printerLine(piece2.substr(std::min(piece2.size(), piece2.find_first_not_of(' '))));
  con.printerText(" AUTHOR : ");
  con.printerText(entry[kAuthor]);
  con.printerText("|");
  con.printerLine(pieces.piece3);
  con.printerText(std::string(40, ' '));
  con.printerText("|");
  con.printerLine(trimTrailingBlanks(std::string_view(entry[kLine2]).substr(0, 39)));
  con.printerLine(kRule);
}

// The line that closes a page, then the form feed.
void printPageEnd(TextConsole& con, int indent, int16_t onPage, std::string_view words,
                  int16_t total) {
  con.printerLine("");
  con.printerText(std::string(static_cast<size_t>(indent), ' '));
  con.printerNumber(onPage);
  con.printerText(words);
  con.printerNumber(total);
  con.printerLine("");
  con.printerFormFeed();
}

}  // namespace

ScreenId resultPrinter(Program& program, const std::string& fileName,
                       const CatalogueEntry& catalogued) {
  TextConsole& con = program.con;
  con.setColour(colour::kYellow, colour::kBlue);
  con.clearScreen();

  RecordFile file(program.files);
  const FieldLayout fields = openIndexFile(file, fileName);
  // Pages and totals count the entries really printed: never more than the
  // file holds.
  const int16_t total = entriesToShow(catalogued.entryCount, file.recordCount());
  const auto pages = static_cast<int16_t>((total + kEntriesPerPage - 1) / kEntriesPerPage);

  PageHeading heading{fileName, 0, pages, catalogued.string1, catalogued.string2};
  // The whole listing is one print job, ended before the list comes back
  // (or on the way out when a failure stops the listing half-way).
  PrintJob job(con);
  int16_t onPage = 0;
  EntryTexts entry;
  for (int j = 1; j <= total; ++j) {
    file.get(j);
    readEntry(file, fields, entry);
    if (onPage == 0) {
      ++heading.page;
      printHeading(con, heading);
    }
    printEntry(con, entry);
    ++onPage;
    if (onPage == kEntriesPerPage && j < total) {
      printPageEnd(con, 19, onPage, "Entries This Page : Total Entries :", total);
      onPage = 0;
    } else if (j == total && heading.page == 1) {
      printPageEnd(con, 19, onPage, "Entries This Page : Total Entries :", total);
    } else if (j == total) {
      printPageEnd(con, 20, onPage, "Entries This Page For Total of :", total);
    }
  }
  job.finish();
  file.close();
  return ScreenId::SavedSearchList;
}

}  // namespace zeph
