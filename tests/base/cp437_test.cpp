#include "base/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zeph {
namespace {

TEST(Cp437, EveryByteMapsToACharacterThatMapsBack) {
  for (int b = 1; b <= 255; ++b) {
    const char32_t ch = cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(unicodeToCp437(ch), b)
        << "byte " << b << " as U+" << std::hex << static_cast<uint32_t>(ch);
  }
}

TEST(Cp437, FrameLineCharactersAreTheBoxDrawingOnes) {
  const struct {
    uint8_t byte;
    char32_t ch;
  } cases[] = {{179, U'│'}, {181, U'╡'}, {184, U'╕'}, {190, U'╛'}, {198, U'╞'},
               {205, U'═'}, {207, U'╧'}, {212, U'╘'}, {213, U'╒'}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(cp437ToUnicode(c.byte)), static_cast<uint32_t>(c.ch))
        << int{c.byte};
}

TEST(Cp437, GlyphsOfTheLowBytesAndSomeLettersAreThePcOnes) {
  const struct {
    uint8_t byte;
    char32_t ch;
  } cases[] = {{1, U'☺'},   {7, U'•'},   {13, U'♪'},  {27, U'←'},  {127, U'⌂'},     {128, U'Ç'},
               {130, U'é'}, {154, U'Ü'}, {158, U'₧'}, {176, U'░'}, {219, U'█'},     {225, U'ß'},
               {227, U'π'}, {236, U'∞'}, {250, U'·'}, {254, U'■'}, {255, U'\u00A0'}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(cp437ToUnicode(c.byte)), static_cast<uint32_t>(c.ch))
        << int{c.byte};
}

TEST(Cp437, AsciiIsItselfAndControlsOrForeignCharactersHaveNoByte) {
  for (char32_t ch = 32; ch < 127; ++ch) {
    EXPECT_EQ(static_cast<uint32_t>(cp437ToUnicode(static_cast<uint8_t>(ch))),
              static_cast<uint32_t>(ch));
    EXPECT_EQ(unicodeToCp437(ch), static_cast<int>(ch));
  }
  for (const char32_t ch :
       {U'\0', U'\a', U'\t', U'\x1b', U'\x7f', U'\x85', U'€', U'Ā', U'ł', U'\u2603', U'\U0001F600'})
    EXPECT_EQ(unicodeToCp437(ch), -1) << std::hex << static_cast<uint32_t>(ch);
}

TEST(Cp437, OtherSpellingsOfTheGreekLettersFindTheirByte) {
  EXPECT_EQ(unicodeToCp437(U'β'), 225);
  EXPECT_EQ(unicodeToCp437(U'μ'), 230);
  EXPECT_EQ(unicodeToCp437(U'Ω'), 234);  // ohm sign
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
  for (int b = 0; b <= 255; ++b) {
    const char c = cp437ToAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 32 && c <= 126) << "byte " << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(c, static_cast<char>(b));
    }
  }
  const struct {
    uint8_t byte;
    char ascii;
  } cases[] = {{179, '|'}, {186, '|'}, {196, '-'}, {205, '='}, {213, '+'}, {207, '+'}, {218, '+'},
               {130, 'e'}, {154, 'U'}, {164, 'n'}, {219, '#'}, {0, ' '},   {255, ' '}};
  for (const auto& c : cases) EXPECT_EQ(cp437ToAscii(c.byte), c.ascii) << int{c.byte};
}

TEST(Cp437, TextBecomesUtf8ByteByByte) {
  EXPECT_EQ(cp437ToUtf8(""), "");
  EXPECT_EQ(cp437ToUtf8("A\xd5\xcd\xb8 caf\x82"), "A╒═╕ café");
  EXPECT_EQ(cp437ToUtf8(std::string("\0\x01\x7f", 3)), " ☺⌂");
  std::string out = "Title: ";
  appendCp437AsUtf8(out, "\x90tude \xb0\xdb");
  EXPECT_EQ(out, "Title: Étude ░█");
}

TEST(Cp437, Utf8TextBecomesCp437OrIsRefused) {
  const struct {
    const char* name;
    std::string utf8;
    std::optional<std::string> cp437;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "Colo 95", "Colo 95"},
      {"accents and lines", "café ╒═╕ ÉTUDE", "caf\x82 \xd5\xcd\xb8 \x90TUDE"},
      {"glyph of a low byte", "☺♪", "\x01\x0d"},
      {"no such character", "5 €", std::nullopt},
      {"control character", "a\tb", std::nullopt},
      {"stray continuation byte", "a\x80", std::nullopt},
      {"cut short", "caf\xc3", std::nullopt},
      {"overlong slash", "\xc0\xaf", std::nullopt},
      {"surrogate", "\xed\xa0\x80", std::nullopt},
      {"past U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
      {"Latin-1 byte", "caf\xe9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.name;
  // The way back from every byte that stands for itself.
  for (int b = 1; b <= 255; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(UpperAsciiTest, FoldsOnlyAToZ) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string upper = upperAscii(all);
  for (int c = 0; c < 256; ++c) {
    const int expected = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<size_t>(c)]), expected) << c;
  }
}

}  // namespace
}  // namespace zeph
