// The sample index generator.  Every text is put together from the word
// lists below by a small pseudo-random generator of our own (splitmix64 with
// our own range mapping), so the output depends on nothing but the
// arguments: no standard library distribution, no clock, no locale.  The
// records themselves are written with the program's own record writer
// (openIndexFile, writeEntry) into a file held in memory (MemoryStorage).
#include "sample_index.h"
#include "base/text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_storage.h"
#include "files/record_file.h"
#include "files/result_catalogue.h"
#include "index/index_record.h"

namespace zeph::sample {
namespace {

// ---------------------------------------------------------------------------
// Pseudo-random numbers: splitmix64, and a range mapping of our own.

class Random {
 public:
  // The seed is taken as it is, zero included, since next() adds its constant before mixing. Equal
  // seeds give equal sequences, which is what makes the generated index repeatable.
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state is only a counter that moves by an odd constant modulo 2^64, so it takes 2^64 steps
  // to come round again. The three lines after the addition scramble a copy and leave the counter
  // itself alone. The overflow is wanted and well defined, the type being unsigned. A change to
  // one constant or shift changes the whole sample made from a seed.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1 (n from 1 to 2^32): the top 32 bits scaled to the range.
  int below(int n) { return static_cast<int>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32); }
  // Both ends are included. between(15, 30) asks for below(16): if the top 32 bits of the number
  // drawn are 0x80000000, that is half of 16, so 8, and the result is 23. `high` must not be less
  // than `low`, as the range handed to below() has to be at least 1.
  int between(int low, int high) { return low + below(high - low + 1); }
  // True once in `n` times.
  bool oneIn(int n) { return below(n) == 0; }
  // Uses exactly one number, whatever the length of the list. Each position has the same chance,
  // so a word listed several times comes up that much more often.
  template <size_t N>
  std::string_view pick(const std::array<std::string_view, N>& list) {
    return list[static_cast<size_t>(below(static_cast<int>(N)))];
  }

 private:
  // Changed only by next(). Every choice draws from it, so an additional draw anywhere shifts all
  // the texts that come after it.
  uint64_t state_;
};

// ---------------------------------------------------------------------------
// Word lists.  Every name is invented.  Texts with accented letters hold
// them as code page 437 bytes: \x81 u-umlaut, \x82 e-acute, \x84 a-umlaut,
// \x87 c-cedilla, \x94 o-umlaut, \xA1 i-acute, \xA4 n-tilde.

using List = std::string_view;

// Repeats serve as weights: HO-Scale fills 5 of the 16 places, N-Scale 3 and O-Scale 2, the others
// one each. Removing the duplicates would make all scales equally common.
constexpr std::array<List, 16> kScales = {
    "N-Scale", "HO-Scale", "O-Scale",  "S-Scale", "HOn3",    "On30",     "G-Scale", "Z-Scale",
    "N-Scale", "HO-Scale", "HO-Scale", "N-Scale", "O-Scale", "HO-Scale", "Nn3",     "HO-Scale"};

constexpr std::array<List, 16> kLocos = {
    "GP-40", "GP40",    "GP-9",   "SD-40",     "F-7",       "RS-3",    "2-8-0",   "4-6-2 Pacific",
    "0-6-0", "2-6-6-2", "Mikado", "44-Tonner", "Doodlebug", "SW-1200", "GP-40-2", "Geared Logger"};

constexpr std::array<List, 14> kCars = {
    "Boxcar",    "Caboose", "Hopper",         "Tank Car", "Flatcar",       "Reefer", "Gondola",
    "Stock Car", "Ore Car", "Covered Hopper", "Log Car",  "Bulkhead Flat", "Coach",  "Milk Car"};

constexpr std::array<List, 16> kStructures = {
    "Depot",          "Engine House",       "Water Tower", "Coaling Tower",
    "Grain Elevator", "Creamery",           "Sawmill",     "Freight House",
    "Signal Tower",   "Ice House",          "Mine Tipple", "Machine Shop",
    "Sand House",     "Interlocking Tower", "Feed Mill",   "Section House"};

constexpr std::array<List, 16> kPlaces = {
    "Pine Ridge",   "Ashcombe",    "Coldwater",   "Colton Falls",  "Red Butte", "Harlan Gap",
    "Dunmore",      "Cedar Flats", "Millbrook",   "Kestrel Point", "Iron Hill", "Sawyer's Bend",
    "Granite Pass", "Fenwick",     "Colby Creek", "Larkspur"};

constexpr std::array<List, 12> kRegions = {
    "Colorado",    "Appalachian", "Rocky Mountain", "New England", "Prairie",  "Pacific Coast",
    "High Desert", "Great Lakes", "Ozark",          "Northwoods",  "Piedmont", "Sandhills"};

constexpr std::array<List, 14> kRailroads = {
    "Velmar Valley",        "Ashcombe & Northern",  "Redfern Central",        "Kettle Creek Line",
    "Granite Pass RR",      "Tamsin & Ore Belt",    "Colorado Mesa Southern", "Bramble Junction",
    "Harlan Gap & Western", "Coldwater Short Line", "Iron Hill Terminal",     "Larkspur & Pacific",
    "Colby Creek Route",    "Fenwick Belt"};

constexpr std::array<List, 14> kMakers = {
    "Hollins Models", "Brasswick",    "Tamber Craft",       "Keel & Pike",  "Northgate",
    "Ridgeway",       "Olcott Shops", "Pennock Hobby",      "Marlow Brass", "Dunstan Kits",
    "Greyfield",      "Wexcombe",     "Tallis Scale Works", "Orrin & Sons"};

constexpr std::array<List, 12> kColours = {"red",    "green",  "yellow", "Pullman green",
                                           "black",  "silver", "orange", "boxcar red",
                                           "maroon", "blue",   "grey",   "tuscan red"};

// Drawn independently of the last names, so the two lists of 40 give up to 1600 pairs before
// initials come into play.
constexpr std::array<List, 40> kFirstNames = {
    "Arthur",   "Bernice",  "Calvin",  "Dolores",  "Everett", "Florence", "Gordon", "Harriet",
    "Irving",   "Joan",     "Kenneth", "Lorraine", "Marvin",  "Nadine",   "Oscar",  "Phyllis",
    "Quentin",  "Rosalind", "Stanley", "Thelma",   "Ulysses", "Vera",     "Walter", "Yvonne",
    "Clifford", "Delbert",  "Eunice",  "Franklin", "Gladys",  "Homer",    "Leland", "Mildred",
    "Norbert",  "Opal",     "Percy",   "Russell",  "Sylvia",  "Truman",   "Virgil", "Wendell"};

constexpr std::array<List, 40> kLastNames = {
    "Abernathy",  "Blackwood",  "Carrick",    "Dunleavy",  "Eastman",    "Fairbairn", "Gorsuch",
    "Hollister",  "Ingram",     "Jessop",     "Kimbrough", "Lockridge",  "Marchetti", "Nettleton",
    "Oakes",      "Pendergast", "Quimby",     "Rutledge",  "Stroud",     "Thackeray", "Underhill",
    "Vanterpool", "Whitcombe",  "Yarborough", "Ashdown",   "Brightwell", "Colquitt",  "Dreyfuss",
    "Ellsworth",  "Farquhar",   "Gillespie",  "Hartwell",  "Isherwood",  "Kettering", "Lindqvist",
    "Mabry",      "Norcross",   "Pettibone",  "Ridley",    "Tillinghast"};

// Contributors with accented letters in their names (code page 437).
constexpr std::array<List, 10> kAccentedAuthors = {"Ren\x82 Dufr\x82ne",
                                                   "J\x81rgen Habicht",
                                                   "Sven Bj\x94rklund",
                                                   "Annika J\x84rvel\x84",
                                                   "I\xA4igo Pe\xA4"
                                                   "alba",
                                                   "Fran\x87ois Tessier",
                                                   "Zo\x89 Marchand",
                                                   "Andr\x82 L\x82vesque",
                                                   "G\x81nter Kl\x94"
                                                   "ckner",
                                                   "Jos\x82 Ib\xA0\xA4\x82z"};

// Second lines with accented letters (code page 437).
constexpr std::array<List, 8> kAccentedLines = {
    "Photos by Ren\x82 Dufr\x82ne.",       "With a caf\x82 beside the depot.",
    "Drawings by J\x81rgen Habicht.",      "Based on the Se\xA4ora Creek mill.",
    "Notes on the K\x94nigsfeld tramway.", "A trackside caf\x82 in N-Scale.",
    "Signals after the M\x81hlbach line.", "Translated by Fran\x87ois Tessier."};

// ---------------------------------------------------------------------------
// Article topics.  Each has title, first line and second line patterns; a
// pattern's {x} is filled from a list:
//   {S} scale   {L} locomotive  {C} freight car  {B} structure  {P} place
//   {A} region  {R} railroad    {M} maker        {K} colour     {Y} a year
//   {N} a small number   {G} a page number
// Within one entry a letter stands for the same word every time (the title's
// locomotive is the one the description talks about); the lower-case
// letter, {l} and so on, picks a word of its own.  Numbers and page numbers
// are picked anew every time.

struct Topic {
  // These patterns are views of string literals, which live as long as the program, so nothing has
  // to own the characters. article() fits a title to 30 characters, the first line to 78 and the
  // second to 40.
  std::vector<List> titles;
  std::vector<List> line1;
  std::vector<List> line2;
};

// The table is built at the first call and kept. article() picks a topic by its position, each
// with the same chance, so adding, removing or moving a topic or a pattern changes the sample made
// from a given seed. Each of the three lists of a topic needs at least one pattern, because
// pickOf() takes an element without checking for an empty list.
const std::vector<Topic>& topics() {
  static const std::vector<Topic> all = {
      // Layout tours.
      {{"The {R} in {S}", "Layout Tour: {R}", "{P} Division Revisited", "A Visit to the {R}",
        "Colorado in the Basement", "Scenic {A} Railroading", "The {P} Branch",
        "{A} Mainline in a Garage"},
       {"A {S} layout of {N}0 square feet: the {R} and its yard at {P}.",
        "Twenty years of work on a {S} empire set in {A} country.",
        "The owner models the {R} of the 1950s, from {P} to the docks.",
        "A club layout in {S} with {N} operators, two yards and a helix.",
        "Busy scenes of the {R} on a shelf layout that runs around three walls."},
       {"Track plan and {N} photos.", "Layout facts on page {G}.", "Part {N} of a series.",
        "With a map of the {R}.", "Photos by the owner."}},
      // Track plans.
      {{"Track Plan: {P} Junction", "A Shelf Switching Layout", "Planning a {S} Branch Line",
        "Small Yards That Work", "Track Plans for Tight Spaces", "The {P} Terminal Plan",
        "An Around-the-Room Plan"},
       {"A switching layout in {S} that fits on two hollow-core doors and still runs trains.",
        "How to plan a yard with room for {N}0 cars and a runaround track.",
        "Three plans for the {R}: a shelf, a peninsula and a full basement.",
        "Planning grades, curves and turnouts for a {S} branch to {P}."},
       {"Plans drawn at 1 inch = 1 foot.", "Includes a parts list.", "Full-size plan on page {G}.",
        "See also the letters on page {G}."}},
      // Scenery.
      {{"Scenery: {A} Rock Cuts", "Colorful Autumn Trees", "Modeling Water in Resin",
        "A Guide to Ballast", "Backdrops That Fade Away", "Colorado Mesa Scenery",
        "Quick Grass for {S}", "Staining Rock Castings", "Building a Trestle Over {P} Creek"},
       {"Plaster, paint and patience: rock faces like the cuts along the {R}.",
        "Earth tones, washes and dry brushing for {A} scenery.",
        "Making hundreds of trees from wire, foam and a little flock.",
        "Pouring water in layers, with ripples, rapids and a muddy bank at {P}.",
        "A painted backdrop of the {A} hills that blends into the foreground."},
       {"Step by step, {N} photos.", "Materials list on page {G}.", "A weekend project.",
        "COLOR PHOTOS INSIDE"}},
      // Weathering.
      {{"Weathering a {L}", "Weathering {C}s With Chalk", "Rust, Grime and Color",
        "Graffiti on {C}s", "Faded Paint on a {S} {C}", "Weathering With an Airbrush"},
       {"Chalks, washes and an airbrush turn a shiny {L} into a hard-working engine.",
        "Rust streaks, faded {K} paint and road grime on a {S} {C}.",
        "How the prototype {C}s of the {R} really looked after ten years of service.",
        "A light touch: weathering {N} cars in an evening without ruining the lettering."},
       {"Photos of prototype cars.", "Before and after photos.", "Supplies from any hobby shop.",
        "A beginner's project."}},
      // Locomotive kits and detailing.
      {{"Building a {M} {L}", "Detailing the {L}", "{S} {L} Kit Review", "Repowering an Old {L}",
        "GP-40 Paint Schemes", "Superdetailing a GP40", "A {L} for the {R}",
        "Kitbashing a {S} {L}"},
       {"Assembling the {M} kit of the {L}, with notes on the motor and the gearbox.",
        "Grab irons, lift rings, horns and a crew: detailing a {S} {L}.",
        "A new can motor and flywheel make an old {L} run like a watch.",
        "Painting and lettering a {L} for the {R} in {K} and black.",
        "The GP-40 and GP40-2 in {S}: what differs and how to model each one."},
       {"Parts list and diagrams.", "Part {N} of a series.", "Decals by {M}.",
        "Photos of the prototype on page {G}."}},
      // Freight car kits.
      {{"{S} {C} From {M}", "Kitbashing a {C}", "A Fleet of Colorful Reefers",
        "Building a Wood {C} Kit", "Resin {C} Kits", "The {R} {C}", "Lettering {C}s With Decals"},
       {"A craftsman {C} kit built in {S}, with scratchbuilt brake rigging.",
        "Cutting and splicing two {M} kits into one {C} of the {R}.",
        "Ten refrigerator cars, each lettered for a different shipper.",
        "Trucks, couplers and weights: making a {S} {C} run well in a long train."},
       {"Includes drawings at {S}.", "Kit by {M}.", "Decal sources on page {G}.",
        "Prototype data for {Y}."}},
      // DCC and wiring.
      {{"DCC for Beginners", "Wiring a Reversing Loop", "Sound Decoders in {S}",
        "Block Detection Made Simple", "Control Panels With Color LEDs",
        "Installing a Decoder in a {L}", "Power Districts for DCC", "Wiring the {P} Yard",
        "A Walkaround Throttle"},
       {"What command control is, what it costs and how to convert an old layout.",
        "Feeders, bus wires and boosters: wiring a {S} layout for DCC.",
        "Fitting a sound decoder and speaker into a {L}, with the wiring diagram.",
        "A control panel with LEDs that show which blocks are occupied.",
        "Gaps, relays and an auto-reverser for the loop at {P}."},
       {"Wiring diagram on page {G}.", "Parts cost under {N}0 dollars.", "Part {N} of a series.",
        "Questions to the author welcome."}},
      // Structures.
      {{"Building the {P} {B}", "Scratchbuilding a {B}", "A {B} for {P}", "Storefronts in {S}",
        "The {R} {B}", "A Kitbashed {B}", "Lighting a {S} {B}"},
       {"A {S} {B} scratchbuilt from styrene and stripwood, with a full interior.",
        "The {M} kit of a {B}, painted {K} and weathered to match the {R}.",
        "Measuring the {B} at {P} and drawing plans for {S}.",
        "Signs and storefronts for the main street of {P}."},
       {"Plans and elevations in {S}.", "Kit by {M}.", "Photos by the author.",
        "Prototype photos from {Y}."}},
      // Prototype railroads.
      {{"The {R} Story", "Prototype: {A} Narrow Gauge", "{R} Motive Power", "Along the {R} in {Y}",
        "Colorado Mining Railroads", "Paint Schemes of the {R}", "The {P} Depot in {Y}",
        "Steam in {A} Country"},
       {"The history of the {R}, from its first rails in {Y} to the last train to {P}.",
        "A roster of {R} locomotives, with {L} and {l} diagrams.",
        "Mines, mills and narrow gauge trains in the {A} hills.",
        "What the {R} ran through {P} in {Y}, with a track map and timetables."},
       {"Roster and map on page {G}.", "Photos from the author's collection.",
        "Part {N} of a series.", "Photos from {Y}."}},
      // Product reviews.
      {{"Review: {M} {S} {L}", "New Products", "Review: {M} Track Gauge",
        "Tools: A Better Rail Nipper", "Review: {M} {C}", "NEW PRODUCTS", "Review: {S} Decoders",
        "Product Review: {M} Paints"},
       {"We test the {M} {L} in {S}: running, detail, paint and price.",
        "New from {M}: a {S} {C}, a {B} kit and decals for the {R}.",
        "Tools and supplies for the workbench, tried out by our staff.",
        "How well does the {M} {C} run?  We ran it {N} hours on our loop."},
       {"Price and maker's address on page {G}.", "Sample from {M}.", "Rated {N} of 10.",
        "Tested by the staff."}},
      // Operations.
      {{"Car Cards and Waybills", "Operating the {P} Yard", "Timetable Operation in {S}",
        "A Fast Clock for the {R}", "Switching Puzzles", "An Operating Session at {P}"},
       {"A simple car card system that tells each operator where every car goes.",
        "Yard work at {P}: classifying {N}0 cars with one switcher and a caboose track.",
        "Running the {R} by timetable and train order, with a fast clock.",
        "A switching puzzle for a shelf layout: {N} cars, {N} spots, one {L}."},
       {"Forms on page {G}.", "Part {N} of a series.", "For one or more operators.",
        "Sample timetable included."}},
  };
  return all;
}

// Regular departments, in most issues.
constexpr std::array<List, 8> kDepartments = {"Editor's Notes",
                                              "Letters",
                                              "Club News",
                                              "Reader's Layout",
                                              "Ask Velmarrow",
                                              "Calendar of Events",
                                              "Railroad Photo of the Month",
                                              "On the Workbench"};

// Goes by position with kDepartments: department() uses one index for both, so the two lists must
// keep the same length and order. These lines pass through fill() and may hold {x} fields, while
// the department names are copied as they stand and have to fit the title's 30 characters
// themselves.
constexpr std::array<List, 8> kDepartmentLines = {
    "News from the editor's desk and a look at the coming issues.",
    "Readers write about track plans, paint schemes and the GP-40.",
    "Meetings, open houses and club layouts from {P} to {A}.",
    "A reader's {S} layout of the {R}, in photos.",
    "Our experts answer questions about {S}, DCC and weathering.",
    "Train shows, swap meets and open houses for the coming months.",
    "A {L} of the {R} at {P} in {Y}.",
    "Short projects from our readers: a {B}, a {C} and a new tool."};

// Copied without fill(), so a {x} field written here would appear literally in the entry.
constexpr std::array<List, 4> kDepartmentLine2 = {"A regular column.", "Send yours to the editor.",
                                                  "Monthly feature.", "With reader photos."};

// Indexed from 0, January being 0, to match the `issue % 12` in generate().
constexpr std::array<List, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---------------------------------------------------------------------------

// True when "an" goes before the word: a vowel sound, and for letter
// names and model names such as "HO-Scale", "SD-40" or "Nn3" the sound of
// their first letter.
bool takesAn(std::string_view word) {
  // An empty word turns up when two spaces follow the article; the tests below read word[0] and
  // need at least one character.
  if (word.empty()) return false;
  // A second character other than a small letter marks a name that is spelled out: the O of
  // "HO-Scale", the hyphen of "F-7". "Mikado" has a small i there and is read as an ordinary word.
  const bool lettered = word.size() > 1 && !(word[1] >= 'a' && word[1] <= 'z');
  // Catches names such as "Nn3" and "On30", whose second character is a small letter but whose
  // digit stands at position 2. With no digit the search gives npos, the largest value, so the
  // comparison is false.
  const bool numbered = word.find_first_of("0123456789") < 3;
  // The letters in the string are those whose names begin with a vowel sound: "an SD-40" and "an
  // HO-Scale", but "a GP-40". A name starting with a digit, such as "2-8-0", fails the capital
  // test and falls through to the vowel test, which gives "a".
  if ((lettered || numbered) && word[0] >= 'A' && word[0] <= 'Z')
    return std::string_view("AEFHILMNORSX").find(word[0]) != std::string_view::npos;
  return std::string_view("AEIOUaeiou").find(word[0]) != std::string_view::npos;
}

// The text with "a" made "an" where the next word asks for it.
std::string withArticles(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // For the last word find() returns npos, and min() turns that into the end of the text.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word(text.data() + at, end - at);
    out += word;
    // An article at the very end of the text has no word after it and stays as it is.
    if ((word == "a" || word == "A") && end < text.size()) {
      // When the following word is the last one, `next` is npos and the length below becomes huge;
      // substr() cuts it to what is left. The start, end + 1, is at most the size of the text
      // because `end` is less than it.
      const size_t next = text.find(' ', end + 1);
      if (takesAn(std::string_view(text).substr(end + 1, next - (end + 1)))) out += 'n';
    }
    // A space is written only where one was found, so double spaces and a trailing space come
    // through unchanged.
    if (end < text.size()) out += ' ';
    // After the last word this is one past the size, which ends the loop.
    at = end + 1;
  }
  return out;
}

// The text cut at the last space at or before `width` (or at `width` when
// the first word is longer).
std::string fitTo(std::string text, size_t width) {
  if (text.size() <= width) return text;
  // The search includes position `width` itself, so a word that ends exactly at the limit is kept:
  // "abcde fghij" cut to 5 finds the space at 5 and gives "abcde".
  size_t cut = text.rfind(' ', width);
  // A space at position 0 counts as none, as cutting there would leave nothing.
  if (cut == std::string::npos || cut == 0) cut = width;
  text.resize(cut);
  // Where two spaces stood together the cut leaves one of them at the end; the trimmed length
  // takes it off.
  text.resize(trimTrailingBlanks(text).size());
  return text;
}

// Makes entries and writes them, with one random sequence running through all issues. An issue
// therefore depends on those made before it by the same Writer and cannot be produced alone.
class Writer {
 public:
  explicit Writer(uint64_t seed) : random_(seed) {}

  // The entries of one issue, at most `room` of them, written as the
  // records after `recordNumber`.
  void issue(int year, int month, int room, RecordFile& file, const FieldLayout& fields,
             int& recordNumber) {
    // The number is drawn even when `room` is smaller, and `room` only cuts the issue short.
    // Asking for 20 or for 200 entries with the same seed and first year therefore gives the same
    // first 20. `room` must be at least 1 for generate() to make progress.
    const int count = std::min(room, random_.between(15, 30));
    // Two digits with a leading zero: 86 gives "86" and 5 gives "05". The year has to be 0 or
    // more, which generate() sees to.
    const std::string yy = {static_cast<char>('0' + year / 10 % 10),
                            static_cast<char>('0' + year % 10)};
    // January of year 86 goes in as "86Jan".
    const std::string code = makeIssueCode(yy + std::string(kMonths[static_cast<size_t>(month)]));
    for (int i = 0; i < count; ++i) {
      // Four issues in five open with a department. The test of `i` comes first, so the later
      // entries draw no number for this question.
      EntryTexts entry = i == 0 && !random_.oneIn(5) ? department() : article();
      // Set after the texts, because article() and department() each return a new entry and know
      // nothing of the issue.
      entry[kIssueCode] = code;
      writeEntry(file, fields, entry);
      // Numbers begin at 1 when the caller starts from 0. `recordNumber` is the caller's own
      // variable and afterwards holds the number of the last record written, which generate() also
      // uses as its count of entries.
      file.put(++recordNumber);
    }
  }

 private:
  // The order of the steps matters: the title is made first and leaves its words in bound_, and
  // the two lines then reuse them. A title "Weathering a GP-9" can thus be followed by a line
  // about the same GP-9.
  EntryTexts article() {
    const Topic& topic =
        topics()[static_cast<size_t>(random_.below(static_cast<int>(topics().size())))];
    EntryTexts entry;
    bound_ = {};
    entry[kTitle] = fitted(topic.titles, 30);
    entry[kAuthor] = author();
    entry[kLine1] = fitted(topic.line1, 78);
    entry[kLine2] = fitted(topic.line2, 40);
    // About one article in 40 gets accented text, half of them in the author and half in the
    // second line. The ordinary text has been made by then and is overwritten. The replacements
    // skip fitTo(), so the strings in those lists must be short enough for their fields.
    if (random_.oneIn(40)) {
      if (random_.oneIn(2))
        entry[kAuthor] = random_.pick(kAccentedAuthors);
      else
        entry[kLine2] = random_.pick(kAccentedLines);
    }
    return entry;
  }

  EntryTexts department() {
    const int which = random_.below(static_cast<int>(kDepartments.size()));
    EntryTexts entry;
    // Without this the line would talk about the locomotive or railroad of the entry before.
    bound_ = {};
    entry[kTitle] = kDepartments[static_cast<size_t>(which)];
    // author() is called, and draws its numbers, only when the column is not signed "Staff".
    entry[kAuthor] = random_.oneIn(3) ? std::string("Staff") : author();
    // The braces make a list of one pattern, so when the text is too long the retries in fitted()
    // can vary only the words.
    entry[kLine1] = fitted({kDepartmentLines[static_cast<size_t>(which)]}, 78);
    entry[kLine2] = random_.pick(kDepartmentLine2);
    return entry;
  }

  std::string author() {
    // Some contributors sign with an initial, a few with two.
    std::string first(random_.pick(kFirstNames));
    // First and last name are drawn in separate statements on purpose of order: C++ does not fix
    // which operand of + is evaluated first, and two draws in one expression could give different
    // names with another compiler.
    const std::string last(random_.pick(kLastNames));
    // Cases 0 to 2 take one chance in eight each; the remaining five in eight give the full name.
    switch (random_.below(8)) {
      case 0:
        return first.substr(0, 1) + ". " + last;
      case 1:
        // The longest name these lists allow, such as "Florence Q. Tillinghast", has 23
        // characters, so the forms with initials need no cutting to 30.
        return first + " " + std::string(1, static_cast<char>('A' + random_.below(26))) + ". " +
               last;
      case 2:
        return first.substr(0, 1) + ". " +
               std::string(1, static_cast<char>('A' + random_.below(26))) + ". " + last;
      default:
        return fitTo(first + " " + last, 30);
    }
  }

  // The list must not be empty: below(0) returns 0, and element 0 would not exist.
  List pickOf(const std::vector<List>& list) {
    return list[static_cast<size_t>(random_.below(static_cast<int>(list.size())))];
  }

  // One of the patterns filled in, at most `width` characters long.  When
  // the words the entry already uses make every pattern too long, the later
  // tries pick all words afresh; the shortest text is cut only when nothing
  // fits at all.
  std::string fitted(const std::vector<List>& patterns, size_t width) {
    // The words chosen by the earlier fields of this entry. Each try starts from a known state, so
    // words picked by a rejected text do not stay behind.
    const auto before = bound_;
    std::string shortest;
    auto shortestBound = bound_;
    for (int attempt = 0; attempt < 12; ++attempt) {
      // Tries 0 to 5 keep the entry's words and vary the pattern and any word not chosen yet.
      // Tries 6 to 11 start with none, giving up the link with the title to get a text that fits.
      bound_ = attempt < 6 ? before : std::array<std::string, 26>{};
      std::string text = fill(pickOf(patterns));
      // bound_ now holds the words of the accepted text, and the next field of the entry continues
      // with them.
      if (text.size() <= width) return text;
      if (shortest.empty() || text.size() < shortest.size()) {
        shortest = std::move(text);
        // Kept along with the text, since bound_ is overwritten by the next try.
        shortestBound = bound_;
      }
    }
    // bound_ still has the words of the last try, which need not be the shortest one. Putting back
    // the matching set keeps the following fields in step with the text returned.
    bound_ = shortestBound;
    return fitTo(shortest, width);
  }

  std::string fill(List pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
      // A field is exactly a brace, one character and a closing brace; anything else is copied
      // literally. The length is tested before pattern[i + 2] is read, so a brace near the end
      // does not read past it.
      if (pattern[i] != '{' || i + 2 >= pattern.size() || pattern[i + 2] != '}') {
        out += pattern[i];
        continue;
      }
      const char kind = pattern[i + 1];
      if (kind >= 'a' && kind <= 'z') {
        // The word is not stored, so {l} leaves the entry's {L} alone. It may still happen to pick
        // the same word.
        out += word(static_cast<char>(kind - 'a' + 'A'));
      } else if (kind == 'N' || kind == 'G') {
        // Never stored, so "{N} cars, {N} spots" can become "4 cars, 7 spots". A year, {Y}, does
        // not come this way and stays the same throughout the entry.
        out += word(kind);
      } else {
        // A is slot 0 and S is slot 18. For a character that is not a letter, such as a digit,
        // at() throws instead of reaching outside the array.
        std::string& bound = bound_.at(static_cast<size_t>(kind - 'A'));
        // An empty string means not chosen yet, so no word list may contain an empty word.
        if (bound.empty()) bound = word(kind);
        out += bound;
      }
      // Moves to the closing brace; the loop's own step then passes it.
      i += 2;
    }
    // Done once the words are in, since the article depends on them: "A {S} layout" becomes "An
    // HO-Scale layout". It can lengthen the text, so it has to come before fitted() compares the
    // width.
    return withArticles(out);
  }

  std::string word(char kind) {
    switch (kind) {
      case 'S':
        return std::string(random_.pick(kScales));
      case 'L':
        return std::string(random_.pick(kLocos));
      case 'C':
        return std::string(random_.pick(kCars));
      case 'B':
        return std::string(random_.pick(kStructures));
      case 'P':
        return std::string(random_.pick(kPlaces));
      case 'A':
        return std::string(random_.pick(kRegions));
      case 'R':
        return std::string(random_.pick(kRailroads));
      case 'M':
        return std::string(random_.pick(kMakers));
      case 'K':
        return std::string(random_.pick(kColours));
      case 'N':
        // Kept to one digit because patterns such as "{N}0 cars" append a zero, giving 20 to 90.
        return std::to_string(random_.between(2, 9));
      case 'Y':
        return std::to_string(random_.between(1905, 1975));
      case 'G':
        return std::to_string(random_.between(8, 120));
      default:
        // Reached when a pattern uses a capital letter that has no list, so a slip in the topic
        // table stops the run instead of leaving a gap in the text.
        throw std::logic_error(std::string("unknown pattern field ") + kind);
    }
  }

  Random random_;
  // The words the letters of the current entry stand for.
  std::array<std::string, 26> bound_;
};

// Up to `entries` entries (all of them for `years` years when `entries` is
// negative), written through the program's record writer.
std::string generate(uint64_t seed, int firstYear, int years, int entries) {
  MemoryStorage storage;
  std::string name = "ZKRDB.DAT";
  {
    RecordFile file(storage);
    const FieldLayout fields = openIndexFile(file, name);
    file.enableWriteBehind(64 * 1024);
    Writer writer(seed);
    int written = 0;
    // With a negative `entries` the limit is out of reach in practice, and the number of issues
    // alone ends the loop.
    const int limit = entries < 0 ? std::numeric_limits<int>::max() : entries;
    // The two-digit year of the issue codes wraps after 99.
    int year = (firstYear % 100 + 100) % 100;
    // By years, 10 years make 120 issues. By count, issues follow until the limit is met; this
    // ends because each issue writes at least one entry, and the last one is cut to the room left.
    for (int issue = 0; written < limit && (entries >= 0 || issue < years * 12); ++issue) {
      const int month = issue % 12;
      // The room is worked out and passed by value before the call, while `written` goes by
      // reference and grows during it.
      writer.issue(year, month, limit - written, file, fields, written);
      // The year changes after December, so 99 is followed by 00.
      if (month == 11) year = (year + 1) % 100;
    }
    // The file is closed and its scope left before takeFile() fetches the bytes: with write-behind
    // on, the records cannot be counted on to be in the storage earlier.
    file.close();
  }
  return storage.takeFile(name);
}

}  // namespace

std::string indexBytes(uint64_t seed, int firstYear, int years) {
  // Nothing is opened in this case, so the result is an empty string and not an index file without
  // entries.
  if (years <= 0) return {};
  return generate(seed, firstYear, years, -1);
}

std::string indexBytesOfCount(uint64_t seed, int firstYear, int entries) {
  if (entries <= 0) return {};
  // The 0 for the years has no effect, as the loop in generate() looks at the years only when
  // `entries` is negative.
  return generate(seed, firstYear, 0, entries);
}

std::string initialCatalogueBytes() {
  std::string bytes;
  // Slots count from 1 and the last one is included. The records are joined in slot order with
  // nothing between them.
  for (int slot = 1; slot <= kSlotCount; ++slot) bytes += initialCatalogueRecord(slot);
  return bytes;
}

}  // namespace zeph::sample
