#include "console/ncurses_terminal_type.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

// term.h names every capability as a macro, so it stays in this file alone.
#include <term.h>
#include "console/ncurses_include.h"
#include "console/terminfo.h"

namespace zeph {
namespace {

using tty::ColourMode;

// The description taken for an unknown type that speaks xterm's sequences,
// and the one for such a type in direct colour.
constexpr const char* kXtermFallback = "xterm-256color";
constexpr const char* kXtermDirect = "xterm-direct";

// The Debian package of more terminal descriptions than the system's own.
constexpr const char* kMoreDescriptionsPackage = "ncurses-term";

// Terminals that send and take xterm's sequences under names of their own.
constexpr std::array<std::string_view, 5> kXtermLike = {"alacritty", "kitty", "foot", "wezterm",
                                                        "ghostty"};

// The suffixes of a type's descriptions with more colours, best first.
constexpr std::array<const char*, 2> kMoreColours = {"-16color", "-256color"};

// The suffixes that name a description by its palette colours, which its
// direct-colour sibling does without ("xterm-256color" -> "xterm-direct").
constexpr std::array<std::string_view, 4> kPaletteSuffixes = {"-256color", "-88color", "-16color",
                                                              "-color"};
constexpr std::string_view kDirectSuffix = "-direct";

// The COLORTERM values that announce direct colour.
constexpr std::array<std::string_view, 2> kDirectColourTerms = {"truecolor", "24bit"};

// `name` is `family` or one of its variants ("kitty", "kitty-foo").
bool isOf(std::string_view name, std::string_view family) {
  return name == family || (name.starts_with(family) && name[family.size()] == '-');
}

// The terminal family of kXtermLike that `name` names, also as
// "xterm-FAMILY" ("xterm-kitty"); empty when none.
std::string_view familyOf(std::string_view name) {
  constexpr std::string_view kXtermPrefix = "xterm-";
  const std::string_view bare =
      name.starts_with(kXtermPrefix) ? name.substr(kXtermPrefix.size()) : name;
  for (const std::string_view family : kXtermLike)
    if (isOf(name, family) || isOf(bare, family)) return family;
  return {};
}

bool speaksXterm(std::string_view name) {
  return name.starts_with("xterm") || !familyOf(name).empty();
}

// What one description offers, read with setupterm; `known` false when the
// system has no such description.
struct Description {
  bool known = false;
  std::string cup;
  int colours = -1;
};

Description describe(const char* type, int fd) {
  Description d;
  int status = 0;
  if (setupterm(type, fd, &status) != OK) return d;
  d.known = true;
  d.cup = tty::capability("cup");
  d.colours = tigetnum("colors");
  del_curterm(cur_term);
  return d;
}

// The direct-colour description to run a terminal of type `name` with,
// whose cursor addressing is `cup`: its own family's ("alacritty-direct",
// "kitty-direct" for "xterm-kitty"), else xterm's for a type that speaks
// xterm's sequences; none when the system has no such description.
std::optional<std::string> directDescription(std::string_view name, const std::string& cup,
                                             int fd) {
  std::string_view base = name;
  for (const std::string_view suffix : kPaletteSuffixes) {
    if (base.ends_with(suffix) && base.size() > suffix.size()) {
      base.remove_suffix(suffix.size());
      break;
    }
  }
  std::vector<std::string> candidates = {std::string(base) + std::string(kDirectSuffix)};
  if (const std::string_view family = familyOf(name); !family.empty())
    candidates.push_back(std::string(family) + std::string(kDirectSuffix));
  if (speaksXterm(name)) candidates.emplace_back(kXtermDirect);
  for (auto at = candidates.begin(); at != candidates.end(); ++at) {
    if (std::find(candidates.begin(), at, *at) != at) continue;  // tried already
    const Description d = describe(at->c_str(), fd);
    if (d.known && d.colours >= tty::kDirectColours && d.cup == cup) return *at;
  }
  return std::nullopt;
}

bool isSetAndNotEmpty(const char* value) {
  return value != nullptr && *value != '\0';
}

bool announcesDirectColour(const char* colorTerm) {
  if (colorTerm == nullptr) return false;
  for (const std::string_view word : kDirectColourTerms)
    if (word == colorTerm) return true;
  return false;
}

}  // namespace

TerminalEnvironment TerminalEnvironment::ofProcess(const char* type) {
  TerminalEnvironment env;
  env.term = type != nullptr ? type : std::getenv("TERM");
  env.colorTerm = std::getenv("COLORTERM");
  env.noColor = std::getenv("NO_COLOR");
  return env;
}

TerminalChoice chooseTerminalType(const char* type, int fd) {
  return chooseTerminalType(TerminalEnvironment::ofProcess(type), fd);
}

TerminalChoice chooseTerminalType(const TerminalEnvironment& env, int fd) {
  const char* name = env.term;
  TerminalChoice choice;
  if (name == nullptr || *name == '\0') {
    choice.refusal = std::string("TERM is not set; set it to the type of your terminal, such as ") +
                     "TERM=" + kXtermFallback;
    return choice;
  }
  // NO_COLOR wins over everything that asks for colours.
  const bool noColour = isSetAndNotEmpty(env.noColor);
  const bool direct = !noColour && announcesDirectColour(env.colorTerm);
  const auto coloursOf = [noColour](int colours) {
    return noColour ? ColourMode::None : tty::colourModeOf(colours);
  };
  const std::string shown = name;
  const Description own = describe(name, fd);
  if (!own.known) {
    const std::string unknown = "the terminal type \"" + shown + "\" is unknown here";
    const Description xterm = speaksXterm(shown) ? describe(kXtermFallback, fd) : Description{};
    if (xterm.known) {
      choice.type = kXtermFallback;
      choice.colours = coloursOf(xterm.colours);
      if (direct) {
        if (const std::optional<std::string> rgb = directDescription(shown, xterm.cup, fd)) {
          choice.type = *rgb;
          choice.colours = ColourMode::Direct;
        }
      }
      choice.notice = unknown + "; running with \"" + choice.type + "\" (the Debian package " +
                      kMoreDescriptionsPackage + " holds more terminal descriptions)";
      return choice;
    }
    choice.refusal = unknown + "; install the Debian package " + kMoreDescriptionsPackage +
                     ", which holds more terminal descriptions, or run with TERM=" + kXtermFallback;
    return choice;
  }
  if (own.cup.empty()) {
    choice.refusal = "the terminal type \"" + shown +
                     "\" cannot move the cursor; ZEPH SEARCH needs a full-screen terminal such as "
                     "xterm";
    return choice;
  }
  choice.type = shown;
  choice.colours = coloursOf(own.colours);
  if (noColour) return choice;
  if (direct && own.colours < tty::kDirectColours) {
    if (const std::optional<std::string> rgb = directDescription(shown, own.cup, fd)) {
      choice.type = *rgb;
      choice.colours = ColourMode::Direct;
      return choice;
    }
  }
  if (own.colours > 0 && own.colours < tty::kFullColours) {
    for (const char* suffix : kMoreColours) {
      const std::string sibling = shown + suffix;
      const Description more = describe(sibling.c_str(), fd);
      if (more.known && more.colours >= tty::kFullColours && more.cup == own.cup) {
        choice.type = sibling;
        choice.colours = coloursOf(more.colours);
        break;
      }
    }
  }
  return choice;
}

}  // namespace zeph
