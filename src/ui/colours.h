// The colour numbers of the 16-colour text palette, by name.  As a
// background only the low three bits of a number count: 15 shows as light
// grey, 12 as red, 11 as cyan, 8 as black.
#pragma once

namespace zeph::colour {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

}  // namespace zeph::colour
