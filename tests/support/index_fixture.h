// Small databases of index entries and the catalogue of saved searches, as
// bytes on disk: writing them for a test and reading them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_record.h"
#include "support/temp_dir.h"

namespace zeph::test {

// `n` bytes `c`: a field at its full width, or beyond it.
inline std::string repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

inline std::string padTo(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// One index entry by its five texts; each is padded (or cut) to its width.
struct TestEntry {
  std::string issue, title, author, line1, line2;
  std::string bytes() const {
    const auto width = [](IndexField f) { return static_cast<size_t>(kIndexFieldWidths[f]); };
    return padTo(issue, width(kIssueCode)) + padTo(title, width(kTitle)) +
           padTo(author, width(kAuthor)) + padTo(line1, width(kLine1)) +
           padTo(line2, width(kLine2));
  }
};

inline std::string entryBytes(const std::vector<TestEntry>& entries) {
  std::string out;
  for (const TestEntry& e : entries) out += e.bytes();
  return out;
}

inline void writeEntries(const TempDir& dir, const std::string& name,
                         const std::vector<TestEntry>& entries) {
  dir.write(name, entryBytes(entries));
}

// Issue numbers as a numbers file holds them: two bytes each, low byte
// first.
inline std::string numberBytes(const std::vector<int>& numbers) {
  std::string bytes;
  for (int n : numbers) {
    const auto bits = static_cast<uint16_t>(n);
    bytes += static_cast<char>(bits & 0xFF);
    bytes += static_cast<char>(bits >> 8);
  }
  return bytes;
}

// A catalogue record: flag, file name of slot n, both strings padded or cut
// to 25, the count as two bytes (low first) and a space.
inline std::string catalogueRecord(char flag, int slot, std::string_view string1 = {},
                                   std::string_view string2 = {}, int count = 0) {
  std::string record(1, flag);
  record += "INFOZK0" + std::to_string(slot) + ".DAT";
  record += padTo(std::string(string1.substr(0, 25)), 25);
  record += padTo(std::string(string2.substr(0, 25)), 25);
  const auto bits = static_cast<uint16_t>(count);
  record += static_cast<char>(bits & 0xFF);
  record += static_cast<char>(bits >> 8);
  record += ' ';
  return record;
}

// The catalogue as the program comes with it: eight free, blank slots.
inline std::string initialCatalogue() {
  std::string out;
  for (int slot = 1; slot <= 8; ++slot) out += catalogueRecord('N', slot);
  return out;
}

// Record n (from 1) of a file of `length`-byte records; shorter when the
// file ends inside it.
inline std::string recordOf(const std::string& bytes, int n, size_t length) {
  const size_t at = static_cast<size_t>(n - 1) * length;
  return at >= bytes.size() ? std::string() : bytes.substr(at, length);
}

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> filesOf(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    files[item.path().filename().string()] = dir.read(item.path().filename().string());
  return files;
}

// The whole entries of a file of entries, each its record's bytes.
inline std::vector<std::string> entriesOf(const std::string& bytes) {
  std::vector<std::string> entries;
  for (size_t at = 0; at + kIndexRecordLength <= bytes.size(); at += kIndexRecordLength)
    entries.push_back(bytes.substr(at, kIndexRecordLength));
  return entries;
}

// Where two texts first differ, with a little of what is around it: for
// the message when texts too long to show whole are not the same.
inline std::string firstDifference(const std::string& got, const std::string& want) {
  constexpr size_t kAround = 40;
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t from = at < kAround ? 0 : at - kAround;
  return "at byte " + std::to_string(at) + ": got \"" + got.substr(from, 2 * kAround) +
         "\", want \"" + want.substr(from, 2 * kAround) + "\"";
}

// Twenty invented entries of the Velmarrow index; "colo", in one letter case
// or another, stands in twelve of them (marked), each time in some field.
// Entry 4 has "co" at the very end of its full-width title and "Lo" at the
// start of its author: a test that ran across the fields would find it.
inline std::vector<TestEntry> sampleEntries() {
  return {
      {"94NovZK", "Signal Towers of the Plains", "Harriet Quince",
       "Three wooden towers built from scrap styrene and card", "Plans on page 12"},
      {"94NovZK", "Colorado Mountain Passes", "Edwin Tarrow",  // colo
       "Switchbacks, snow sheds and a helix hidden in a hill", "Track plan included"},
      {"94DecZK", "Weathering with Chalk", "Nicolo Ferrante",  // colo
       "Rust, soot and dust from an art shop box", "Before and after photos"},
      {"94DecZK", "Harbour Sidings at Port Franco", "Lorna Birch",
       "A fishing quay with a fish dock and an ice house", "Part one of two"},
      {"95JanZK", "Color Light Signals", "Bram Oduya",  // colo
       "Wiring three-aspect heads to a panel", "Circuit on page 40"},
      {"95JanZK", "Track Cleaning Cars", "Ida Marsh",  // colo
       "A colourful tour of the cleaning wagons of five lines", "With a kit list"},
      {"95FebZK", "Ballast and Scenery Basics", "Mabel Ostrander",  // colo
       "Glue mixes, sieves and how to keep the points free", "Twelve COLOUR plates of scenes"},
      {"95FebZK", "Polo Field Diorama", "Cecil Olofsson", "A country estate with a stable block",
       "Figures painted by hand"},
      {"95FebZK", "Colorful Cabooses", "Rhoda Finch",  // colo
       "Paint schemes of the short lines, \x82tude of decals",
       "Forty characters fill this line exactly"},
      {"95MarZK", "Yard Lighting at Night", "Kit Colombo",  // colo
       "Lamps from grain of wheat bulbs", "Part one"},
      {"95MarZK", "Modelling a Coal Tipple", "Tomas Brandt",
       "A timber tipple for a narrow gauge mine", "Drawings in N-Scale"},
      {"95AprZK", "The Colonial Line Revisited", "Ursula Penn",  // colo
       "Our layout tour visits a club in the hills", "Photos by the author"},
      {"95AprZK", "Scratch Built Water Tower", "Gus Almeida", "Wood, brass wire and a tin can lid",
       "Templates at full size"},
      {"95MayZK", "Lettering Freight Cars", "Petra Voss",  // colo
       "Dry transfers, decals and a steady hand", "Colour chart on the back cover"},
      {"95MayZK", "GP40 Detail Parts", "Alvin Dorsey",
       "Grab irons, horns and snow plows for a diesel", "Suppliers listed"},
      {"95JunZK", "Bridges in Plate Girder Style", "Nico Lo Bianco",
       "Scratch building a deck girder span in brass", "Riveting jig drawings"},
      {"95JunZK", "Backdrops for Small Rooms", "Irma Coloman",  // colo
       "Painting sky and distant hills on hardboard", "Part two"},
      {"95JulZK", "Timetable Operation", "Oskar Lind",
       "Fast clocks, train orders and a dispatcher's desk", "For four operators"},
      {"95JulZK", "Station Platforms", "Wendy Hale", "Edging stones cut from styrene strip",
       "Lamps and benches: see COLO notes"},  // colo
      {"95AugZK", "Operating a Branch Line", "Dale Kemper", "A small layout run to a timetable",
       "Color photos throughout"},  // colo
  };
}

// The entries of the sample at the places `at`, in that order.
inline std::vector<TestEntry> pick(std::initializer_list<int> at) {
  const std::vector<TestEntry> all = sampleEntries();
  std::vector<TestEntry> out;
  for (int i : at) out.push_back(all[static_cast<size_t>(i)]);
  return out;
}

// The entries of the sample that hold "colo" in some letter case, in order.
inline std::vector<TestEntry> sampleColoEntries() {
  std::vector<TestEntry> found;
  for (int i : {1, 2, 4, 5, 6, 8, 9, 11, 13, 16, 18, 19}) found.push_back(sampleEntries()[i]);
  return found;
}

}  // namespace zeph::test
