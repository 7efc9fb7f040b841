// zeph_screenshots [--check] <sample directory> <output directory>
//
// Takes the pictures of the README: runs the whole program on a scripted
// terminal, each shot on a fresh copy of the sample data, types the shot's
// keys and, when they have run out and the program waits for the next one,
// writes the screen model as a code page 437 ANSI file <name>.ans (every
// cell, its character and its colours).  `make screenshots` then draws each
// file as a PNG with ansilove.
//
// With --check nothing is written: the tool tells which files in the
// output directory are missing or differ from the pictures the program
// makes today, and exits with status 1 if any does.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "console/ansi_art.h"
#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "files/storage.h"
#include "shell/hub.h"

namespace {

namespace fs = std::filesystem;

struct Shot {
  std::string_view name;   // the file name, without ".ans"
  std::string_view title;  // the SAUCE title (at most 35 characters)
  std::string_view keys;   // typed from the start of the program; "\r" is Enter
  std::string_view shows;  // a text the picture must hold, so a changed screen
                           // that sends the keys elsewhere is noticed
};

// Each shot starts at the title screen: Enter there (typed before the
// counter ends) opens the main menu once the counter has run.
constexpr Shot kShots[] = {
    {"main-menu", "ZEPH SEARCH: the main menu", "\r", " ZEPH SEARCH MAIN MENU "},
    {"viewer", "ZEPH SEARCH: a search's result", "\r1colo\r", " More......Y/N  "},
    // Two searches, each left with N at its first more-prompt: the list of
    // saved searches in view mode, the latest search highlighted.
    {"saved-searches", "ZEPH SEARCH: the saved searches", "\r1colo\rNQ2paint\rbrass\rN",
     " VIEW PREVIOUS SEARCH FILES "},
    {"help-search", "ZEPH SEARCH: the help on searching", "\rHS", "  SEARCH Database Help  "},
};

// The day the program's clock shows in every shot, so the pictures do not
// change from one run to the next.
constexpr zeph::Date kShotDate{1995, 3, 7};

// A temporary directory, removed with what it holds.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "zeph-shot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool showsText(const zeph::Screen& screen, std::string_view text) {
  for (int row = 1; row <= zeph::kRows; ++row)
    if (screen.rowBytes(row).find(text) != std::string::npos) return true;
  return false;
}

// Runs the program on a copy of the sample data with the shot's keys and
// returns the screen it waits on; nothing when the keys led elsewhere.
std::optional<zeph::Screen> takeShot(const fs::path& sample, const Shot& shot) {
  ScratchDirectory dir;
  for (const fs::directory_entry& entry : fs::directory_iterator(sample))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.path() / entry.path().filename());

  zeph::ScriptedTerminal terminal;
  terminal.setToday(kShotDate);
  zeph::RecordingPrinter printer;
  zeph::PosixStorage storage(dir.path().string());
  zeph::TextConsole console(terminal, printer);
  terminal.type(shot.keys);
  bool waiting = false;
  try {
    zeph::runProgram(console, storage);
  } catch (const zeph::ScriptEnded&) {
    waiting = true;
  }
  storage.closeAll();
  if (!waiting) {
    std::cerr << "zeph_screenshots: " << shot.name << ": the program ended before its keys did\n";
    return std::nullopt;
  }
  if (!showsText(console.screen(), shot.shows)) {
    std::cerr << "zeph_screenshots: " << shot.name << ": the screen does not show \"" << shot.shows
              << "\"\n";
    return std::nullopt;
  }
  return console.screen();
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::cerr << "zeph_screenshots: cannot write " << path.string() << "\n";
  return false;
}

int usage() {
  std::cerr << "usage: zeph_screenshots [--check] <sample directory> <output directory>\n"
               "Writes each screenshot as <output directory>/<name>.ans; with --check, tells\n"
               "which of those files are missing or out of date instead.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool check = argc > 1 && std::string_view(argv[1]) == "--check";
  if (check) ++arg;
  if (argc - arg != 2) return usage();
  const fs::path sample = argv[arg];
  const fs::path output = argv[arg + 1];
  if (!fs::is_directory(sample) || !fs::is_directory(output)) return usage();

  bool ok = true;
  for (const Shot& shot : kShots) {
    std::optional<zeph::Screen> screen;
    try {
      screen = takeShot(sample, shot);
    } catch (const std::exception& e) {
      std::cerr << "zeph_screenshots: " << shot.name << ": " << e.what() << "\n";
    }
    if (!screen) {
      ok = false;
      continue;
    }
    const std::string art =
        zeph::ansiArt(*screen, zeph::SauceInfo{std::string(shot.title), "", "", kShotDate});
    const fs::path file = output / (std::string(shot.name) + ".ans");
    if (!check) {
      ok = writeFile(file, art) && ok;
    } else if (readFile(file) != art) {
      std::cerr << "zeph_screenshots: " << file.string()
                << " is not the picture the program shows today: run make screenshots\n";
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
