#pragma once
// Names of the pictures that the game draws, as catalogue entries. The pictures
// themselves are SVG files in content/art/ (see art_files.h), rasterised by a
// back end that draws.
#include "platform/ui.h"

namespace qf::art {

inline constexpr const char* kArtList = "art";
enum Picture : int {
  kLogo,
  kStar,
  kDecoration,
  kCardFace,
  kFigureOneMark,
  kTable,
  kCoin,
  kOwnedBadge,  // on an emoji the player owns
  kCardBack,
  kRightMark,  // on the figure the player picked right
  kWrongMark,  // on the figure the player picked wrong
  kYouMark,    // on the player's own seat
  kPictureCount
};

inline Sprite Of(Picture p) { return Sprite{kArtList, p}; }
inline Sprite Figure(int index) { return Sprite{"figures", index}; }
inline Sprite Frame(int index) { return Sprite{"frames", index}; }

// The image catalogue's list lengths.
inline constexpr int kEmojiCount = 80;
inline constexpr int kBodyCount = 6;
inline constexpr int kFaceCount = 6;
inline constexpr int kHairCount = 8;
inline constexpr int kKitCount = 8;
inline constexpr int kFrameCount = 6;  // the frames an emoji is shown in

}  // namespace qf::art
