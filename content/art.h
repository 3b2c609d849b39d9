#pragma once
// Names of the pictures that the game draws, as catalogue entries. The pictures
// themselves are made by code when a back end that draws starts.
#include "platform/ui.h"

namespace qf::art {

inline constexpr const char* kArtList = "art";
enum Picture : int { kLogo, kStar, kDecoration, kCardFace, kFigureOneMark, kTable, kCoin, kPictureCount };

inline Sprite Of(Picture p) { return Sprite{kArtList, p}; }
inline Sprite Figure(int index) { return Sprite{"figures", index}; }

// The frames of the option buttons of the avatar pickers and the emoji shop, and
// the shop's owned badge, in the order the pickers' `frames` lists take them.
inline constexpr const char* kFrameList = "frames";
enum OptionFrame : int { kFrameNormal, kFrameSelected, kOwnedBadge, kOptionFrameCount };
inline Sprite Frame(OptionFrame f) { return Sprite{kFrameList, f}; }

// The image catalogue's list lengths.
inline constexpr int kEmojiCount = 80;
inline constexpr int kBodyCount = 6;
inline constexpr int kFaceCount = 6;
inline constexpr int kHairCount = 8;
inline constexpr int kKitCount = 8;

}  // namespace qf::art
