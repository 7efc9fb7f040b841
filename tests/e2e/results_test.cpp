// Viewing and printing in a real terminal: a search that finds entries shows
// its result at once, paged on the screen; N leads to the list with the new
// slot highlighted; main menu choice 4 and a slot print the result into
// LPT1.PRN, or through the print command given with --printer.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

using test::catalogueRecord;
using test::entryBytes;
using test::initialCatalogue;
using test::padTo;
using test::TestEntry;

// Eight entries; "rail" stands in six of them, in one field or another.
const std::vector<TestEntry> kDatabase = {
    {"94NovZK", "Signal Towers of the Plains", "Harriet Quince", "Three wooden towers",
     "Plans on page 12"},
    {"94DecZK", "Rail Served Industries", "Edwin Tarrow", "A cannery and a mill",
     "Track plan included"},
    {"95JanZK", "Harbour Sidings", "Lorna Railton", "A fishing quay", "Part one of two"},
    {"95FebZK", "Weathering Freight Cars", "Nicolo Ferrante",
     "Weathering with chalks, paint and powder on freight stock, hoppers and vans",
     "RAIL weathering too"},
    {"95MarZK", "Guard Rails on Bridges", "Mabel Ostrander", "Code 40 track and ties", "Drawings"},
    {"95AprZK", "Polo Field Diorama", "Cecil Olofsson", "A country estate",
     "Figures painted by hand"},
    {"95MayZK", "Monorail Fantasy", "Kit Colombo", "A layout of the future", "Part one"},
    {"95JunZK", "Light Railway Stations", "Gus Almeida", "Halts and platforms", "Templates"},
};

// The description pieces of an entry: a first line shorter than 25
// characters breaks at the blank at 25 into itself and blanks.
struct Pieces {
  std::string piece1, piece2, piece3;
};
Pieces piecesOf(const TestEntry& e) {
  if (e.line1.size() < 25) return {padTo(e.line1, 25), std::string(25, ' '), std::string(31, ' ')};
  // The long one breaks at its blanks at 30 and 59.
  return {"Weathering with chalks, paint ", " and powder on freight stock, ",
          "hoppers and vans     "};
}

// An entry on the viewer's screen from row r, painted as the viewer paints
// it.
void putEntry(ExpectedScreen& s, int r, const TestEntry& e) {
  const Pieces p = piecesOf(e);
  s.put(r, 1, "ISSUE  : ", 0, 15);
  s.put(r + 1, 1, "TITLE  : ", 0, 15);
  s.put(r + 2, 1, "AUTHOR : ", 0, 15);
  s.put(r, 11, padTo(e.issue, 10), 14, 1);
  s.put(r + 1, 11, padTo(e.title, 30), 14, 1);
  s.put(r + 2, 11, padTo(e.author, 30), 14, 1);
  s.put(r, 40, " " + p.piece1, 14, 1);
  s.put(r + 1, 40, p.piece2, 14, 1);
  s.put(r + 2, 40, " " + p.piece3, 14, 1);
  s.put(r + 3, 41, padTo(e.line2, 40), 14, 1);
  for (int i = 0; i < 4; ++i) s.put(r + i, 39, "|", 14, 1);
  s.put(r + 4, 1, std::string(80, '-'), 14, 1);
}

// The list with slot 1 holding the search for "rail" and highlighted.
ExpectedScreen listPicture(bool print) {
  ExpectedScreen s;
  s.standardFrame();
  s.put(7, 20, " Highlighted File is Latest SEARCH result.", 14, 1);
  s.put(8, 20, " Filename ", 14, 12);
  s.put(8, 39, " Searched For ", 14, 12);
  s.put(8, 60, " Found ", 14, 12);
  for (int slot = 1; slot <= 8; ++slot) {
    const int row = 8 + slot;
    const bool latest = slot == 1;
    s.put(row, 15, " " + std::to_string(slot) + " -(", 11, 1);
    s.put(row, 20, "INFOZK0" + std::to_string(slot) + ".DAT", latest ? 0 : 15, latest ? 15 : 1);
    s.put(row, 32, ")", 11, 1);
    s.put(row, 34, latest ? "RAIL" : "EMPTY", latest ? 0 : 14, latest ? 15 : 1);
    s.put(row, 62, latest ? " 6 " : " 0 ", latest ? 0 : 14, latest ? 15 : 1);
  }
  if (print) {
    s.put(5, 26, " Print Previous Searched Files ", 14, 12);
    s.put(17, 25, "  Make sure your PRINTER is ON.  ", 14, 12);
    s.put(18, 25, " BEFORE selecting file to Print. ", 14, 12);
    s.put(19, 15, "Enter   of File to       ( ) to Quit or ( ) for Help ", 14, 1);
    s.put(19, 21, "#", 15, 1);
    s.put(19, 34, "PRINT", 11, 1);
  } else {
    s.put(5, 27, " VIEW PREVIOUS SEARCH FILES ", 14, 12);
    s.put(17, 16, "9- (__          )", 11, 1);
    s.put(17, 22, "TEMPZK.DAT", 8, 15);
    s.put(17, 34, "NO New Data in TEMPZK.DAT", 14, 1);
    s.put(17, 62, " 0 ", 14, 1);
    s.put(19, 15, " Enter   of File to      ( ) to Quit or ( ) for Help ", 14, 1);
    s.put(19, 22, "#", 15, 1);
    s.put(19, 35, "VIEW", 11, 1);
  }
  s.put(19, 41, "Q", 15, 1);
  s.put(19, 56, "H", 15, 1);
  return s;
}

std::string dateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// The printed listing of the six entries found, on one page.
std::string printedListing(const std::string& date) {
  const std::string crlf = "\r\n";
  const std::string rule = std::string(80, '-') + "\r\n\r\n";
  std::string out = "                            Contents of : INFOZK01.DAT" + crlf + crlf +
                    "     Page  1 of 1 " + std::string(35, ' ') + "Print Date : " + date + crlf +
                    std::string(30, ' ') + "Search String Entered   " + crlf +
                    "     String 1: RAIL" + std::string(21, ' ') + "String 2: " + crlf + rule;
  for (int i : {1, 2, 3, 4, 6, 7}) {
    const TestEntry& e = kDatabase[static_cast<size_t>(i)];
    const Pieces p = piecesOf(e);
    const size_t lead = p.piece2.find_first_not_of(' ');
    out += " ISSUE  : " + padTo(e.issue, 10) + std::string(20, ' ') + "|" + p.piece1 + crlf;
    out += " TITLE  : " + padTo(e.title, 30) + "|" +
           (lead == std::string::npos ? "" : p.piece2.substr(lead)) + crlf;
    out += " AUTHOR : " + padTo(e.author, 30) + "|" + p.piece3 + crlf;
    out += std::string(40, ' ') + "|" + e.line2 + crlf + rule;
  }
  out += crlf + std::string(19, ' ') + " 6 Entries This Page : Total Entries : 6 " + crlf + "\f" +
         crlf;
  return out;
}

TEST(ViewAndPrint, SearchShowsTheResultThenTheListThenChoiceFourPrintsIt) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  writeFile(dir / "ZKRDB.DAT", entryBytes(kDatabase));
  startSearch(session, "rail");

  // After the search the result is shown at once: four of the six entries
  // and the more-prompt.
  ExpectedScreen viewer;
  viewer.clear(14, 1);
  viewer.put(2, 25, " Contents of :INFOZK01.DAT ", 14, 12);
  viewer.put(3, 32, " 6  Entries ", 0, 15);
  const int shown[] = {1, 2, 3, 4};
  for (int k = 0; k < 4; ++k) putEntry(viewer, 4 + 5 * k, kDatabase[static_cast<size_t>(shown[k])]);
  viewer.put(23, 30, " More......Y/N  ", 14, 12);
  ASSERT_TRUE(showsPicture(session, viewer, std::chrono::seconds(15)));

  // N: the list, in view mode, the new slot highlighted.
  session.sendText("n");
  ASSERT_TRUE(showsPicture(session, listPicture(false)));

  // Q, then choice 4: the list in print mode; slot 1 prints, and the list
  // in print mode follows.
  const std::string dateBefore = dateToday();
  session.sendText("Q");
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("4");
  ASSERT_TRUE(showsPicture(session, listPicture(true)));
  session.sendText("1");
  ASSERT_TRUE(session.waitFor([&](const PaneCapture&) { return fs::exists(dir / "LPT1.PRN"); }));
  ASSERT_TRUE(showsPicture(session, listPicture(true)));
  session.sendText("q");
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));

  const std::string printed = readFile(dir / "LPT1.PRN");
  const std::string dateAfter = dateToday();
  // The date is the day's, read before and after (the test may run past
  // midnight).
  if (printed != printedListing(dateBefore)) {
    EXPECT_EQ(printed, printedListing(dateAfter));
  }
}

// Slot 1 holding the six entries a search for "rail" finds, with "caf\x82"
// as the second string.
void writeRailResult(const fs::path& dir) {
  writeFile(dir / "ZKRDB.DAT", entryBytes(kDatabase));
  std::vector<TestEntry> found;
  for (int i : {1, 2, 3, 4, 6, 7}) found.push_back(kDatabase[static_cast<size_t>(i)]);
  writeFile(dir / "INFOZK01.DAT", entryBytes(found));
  std::string catalogue = initialCatalogue();
  catalogue.replace(0, 66, catalogueRecord('Y', 1, "rail", "caf\x82", 6));
  writeFile(dir / "Infotxt.DAT", catalogue);
}

// From the title to the print-mode list and slot 1 chosen there.
void printSlotOne(TmuxSession& session) {
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  session.sendText("4");
  ASSERT_TRUE(showsText(session, 5, 26, " Print Previous Searched Files "));
  session.sendText("1");
}

// --printer: the listing goes to the command as one job in UTF-8, ended by
// its form feed; the command's output, its errors and its attempts on the
// terminal reach neither the screen nor the terminal's modes; LPT1.PRN is
// not made.
TEST(ViewAndPrint, ThePrinterCommandGetsTheListingAndLeavesTheScreenAlone) {
  SessionOptions options;
  options.arguments = {"--printer",
                       "cat > job.txt; echo scribbled; echo scribbled >&2; "
                       "echo scribbled > /dev/tty; stty sane < /dev/tty; true"};
  TmuxSession session(options);
  const fs::path dir = session.workDir();
  writeRailResult(dir);
  const std::string dateBefore = dateToday();
  ASSERT_NO_FATAL_FAILURE(printSlotOne(session));
  ASSERT_TRUE(session.waitFor([&](const PaneCapture&) { return fs::exists(dir / "job.txt"); }));
  session.sendText("q");
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  EXPECT_EQ(sttyFlag(session.sttyNow(), "icanon"), std::optional<bool>(false));
  EXPECT_EQ(sttyFlag(session.sttyNow(), "echo"), std::optional<bool>(false));
  session.sendText("q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));

  const auto expected = [](const std::string& date) {
    std::string listing = printedListing(date);
    const std::string noString2 = "String 2: \r\n";
    listing.replace(listing.find(noString2), noString2.size(), "String 2: CAF\u00E9\r\n");
    return listing.substr(0, listing.rfind('\f') + 1);
  };
  const std::string printed = readFile(dir / "job.txt");
  if (printed != expected(dateBefore)) {
    EXPECT_EQ(printed, expected(dateToday()));
  }
  EXPECT_FALSE(fs::exists(dir / "LPT1.PRN"));
}

// A print command that fails: "Device fault" on the screen, and once the
// screen is given back, how the command ended and what it said, its control
// characters shown rather than obeyed.
TEST(ViewAndPrint, AFailingPrinterCommandIsADeviceFaultAndSaysWhy) {
  SessionOptions options;
  options.arguments = {"--printer", "printf '\\033[?1049h\\033[2J' >&2; echo jammed >&2; exit 3"};
  TmuxSession session(options);
  writeRailResult(session.workDir());
  ASSERT_NO_FATAL_FAILURE(printSlotOne(session));
  ASSERT_TRUE(showsText(session, 1, 1, "Device fault"));
  ASSERT_TRUE(showsText(session, 2, 1, "Hit any key to return to system"));
  session.sendText("x");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(1));
  EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) {
    return cap.contains("zephsearch: the printer command 'printf") &&
           cap.contains("exited with status 3:") && cap.contains("^[[?1049h^[[2Jjammed");
  })) << session.lastCapture().dump();
  EXPECT_FALSE(session.alternateScreenOn());
  EXPECT_FALSE(fs::exists(fs::path(session.workDir()) / "LPT1.PRN"));
}

// True while process `pid` runs (an ended one not yet waited for does not).
bool running(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return pid > 0 && close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A signal that ends the program while its print command runs ends the
// command and what the command started.
TEST(ViewAndPrint, ASignalThatEndsTheProgramEndsItsPrinterCommand) {
  SessionOptions options;
  options.arguments = {"--printer",
                       "(sleep 300 & echo $! > left.pid); echo $$ > command.pid; "
                       "cat > /dev/null; exec sleep 300"};
  TmuxSession session(options);
  const fs::path dir = session.workDir();
  writeRailResult(dir);
  ASSERT_NO_FATAL_FAILURE(printSlotOne(session));
  ASSERT_TRUE(session.waitFor([&](const PaneCapture&) {
    return !readFile(dir / "command.pid").empty() && !readFile(dir / "left.pid").empty();
  }));
  const pid_t program = session.programPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_EQ(session.exitStatus(), std::optional<int>(128 + SIGTERM));
  const pid_t command = std::stoi(readFile(dir / "command.pid"));
  const pid_t left = std::stoi(readFile(dir / "left.pid"));
  EXPECT_TRUE(
      session.waitFor([&](const PaneCapture&) { return !running(command) && !running(left); }));
  EXPECT_FALSE(session.alternateScreenOn());
}

}  // namespace
}  // namespace zeph::e2e
