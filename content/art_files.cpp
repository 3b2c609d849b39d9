/*
 * Turns catalogue sprites and widget sizes into SVG text for a back end to rasterise. A sprite's
 * list and index are mapped to a file name, the file is read once and kept in texts_, and
 * templates get their fields filled on each request. Plain pictures are returned as read. The
 * cache is filled from const methods without a lock, so calls on one object must not overlap
 * between threads.
 */
#include "content/art_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "content/art.h"

namespace qf {

namespace {

namespace fs = std::filesystem;

// In the emoji shop's order. Glyphs that look alike when small are never both here.
constexpr std::array<char32_t, art::kEmojiCount> kEmoji{
    0x1F600, 0x1F602, 0x1F60D, 0x1F60E, 0x1F61C, 0x1F621, 0x1F62D, 0x1F631, 0x1F914, 0x1F634, 0x1F973, 0x1F929,
    0x1F607, 0x1F643, 0x1F62C, 0x1F92F, 0x1F976, 0x1F920, 0x1F47B, 0x1F480, 0x1F916, 0x1F47D, 0x1F4A9, 0x1F383,
    0x1F44D, 0x1F44F, 0x0270C, 0x1F44B, 0x1F4AA, 0x1F64F, 0x02764, 0x1F494, 0x1F525, 0x02B50, 0x026A1, 0x1F4AF,
    0x1F389, 0x1F3C6, 0x1F451, 0x1F48E, 0x1F436, 0x1F431, 0x1F98A, 0x1F43C, 0x1F438, 0x1F435, 0x1F981, 0x1F42F,
    0x1F437, 0x1F42E, 0x1F414, 0x1F427, 0x1F989, 0x1F419, 0x1F433, 0x1F984, 0x1F41D, 0x1F422, 0x1F996, 0x1F430,
    0x1F355, 0x1F354, 0x1F369, 0x1F366, 0x1F349, 0x1F353, 0x1F34C, 0x1F951, 0x1F32E, 0x1F37F, 0x026BD, 0x1F3C0,
    0x1F3B8, 0x1F680, 0x1F308, 0x1F335, 0x1F340, 0x1F33B, 0x1F3B2, 0x1F3AF,
};

// Indexed by art::Picture, so the order must follow that enum: kCoin is 6, which gives "coin". Too
// many names do not compile, but too few leave null pointers at the end.
constexpr std::array<const char*, art::kPictureCount> kPictureFiles{
    "logo", "star",        "decoration", "card_face",  "figure_one_mark", "table",
    "coin", "owned_badge", "card_back",  "right_mark", "wrong_mark",      "you_mark",
};
// By figure index, as the table orders them.
constexpr std::array<const char*, 5> kFigureFiles{"figure_whale", "figure_fox", "figure_duck", "figure_crow",
                                                  "figure_plum"};

// A list whose files are numbered from 0; count is one past the last index, so "body" runs from
// body_0 to body_5.
struct NumberedList {
  const char* list;
  int count;
};
constexpr NumberedList kNumbered[] = {{"body", art::kBodyCount},
                                      {"face", art::kFaceCount},
                                      {"hair", art::kHairCount},
                                      {"kit", art::kKitCount},
                                      {"frames", art::kFrameCount}};

// %g drops trailing zeros and keeps six significant digits: 40 gives "40", 4.8f gives "4.8".
std::string Number(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

// One file, table.svg, vouches for the whole folder. With the error code, a folder that is missing
// or cannot be read gives false, not an exception.
bool HasArt(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "table.svg", ec);
}

}  // namespace

std::optional<fs::path> ArtFiles::Find(const fs::path& programDir) {
  // The first match wins, so art beside the program hides an installed copy. Normalising is
  // textual: /opt/bin/../share/quickfive/art becomes /opt/share/quickfive/art.
  for (const fs::path& candidate : {programDir / "art", programDir / ".." / "share" / "quickfive" / "art"})
    if (HasArt(candidate)) return candidate.lexically_normal();
  return std::nullopt;
}

std::string ArtFiles::FileName(const Sprite& sprite) {
  if (!sprite.valid()) return {};
  // A negative index turns into a huge value here, so the single comparison in each of the next
  // three cases covers both ends.
  const auto index = static_cast<std::size_t>(sprite.index);
  if (sprite.list == art::kArtList) return index < kPictureFiles.size() ? kPictureFiles[index] : "";
  if (sprite.list == "figures") return index < kFigureFiles.size() ? kFigureFiles[index] : "";
  if (sprite.list == "emojis") return index < kEmoji.size() ? "emoji_fallback" : "";
  for (const NumberedList& n : kNumbered) {
    if (sprite.list != n.list) continue;
    if (sprite.index >= n.count) return {};
    // "frames" files are frame_N; the part lists are body_N and so on.
    const std::string stem = sprite.list == "frames" ? "frame" : sprite.list;
    // For example, index 2 of "frames" gives frame_2, and index 7 of "hair" gives hair_7.
    return stem + "_" + std::to_string(sprite.index);
  }
  return {};
}

// A file that cannot be read is kept as an empty text and not tried again. The returned reference
// stays good as more files are added, since map entries do not move.
const std::string& ArtFiles::Read(const std::string& fileName) const {
  auto found = texts_.find(fileName);
  if (found != texts_.end()) return found->second;
  std::ifstream in(folder_ / (fileName + ".svg"), std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return texts_.emplace(fileName, text.str()).first->second;
}

std::string ArtFiles::Svg(const Sprite& sprite) const {
  const std::string name = FileName(sprite);
  if (name.empty()) return {};
  const std::string& text = Read(name);
  if (sprite.list != "emojis") return text;
  // Each missing emoji gets a face of its own colour, so two stay apart.
  static constexpr const char* kHues[] = {"#ffcf4a", "#7fd3ff", "#ff9bc2", "#9be38a", "#c3a6ff", "#ffae6b"};
  // FileName has already limited the index to 0 to 79. The six colours repeat, so emoji 1 and 7
  // share one.
  return FillTemplate(text, {{"C", kHues[sprite.index % 6]}});
}

char32_t ArtFiles::Emoji(const Sprite& sprite) const {
  if (sprite.list != "emojis" || sprite.index < 0 || sprite.index >= art::kEmojiCount) return 0;
  return kEmoji[static_cast<std::size_t>(sprite.index)];
}

std::string ArtFiles::WidgetSvg(WidgetArt kind, int width, int height, int radius) const {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // At most half the shorter side: a 200 by 60 button asked for radius 40 gets 30, fully round
  // ends.
  const float r = std::min(static_cast<float>(radius), std::min(w, h) / 2);
  if (kind == WidgetArt::Button) {
    // At height 60 both are 4.8, leaving a face 55.2 high and an inner width of 190.4 for a width
    // of 200. Below height 25 the minimum of 2 applies.
    const float shadow = std::max(2.0f, h * 0.08f), inset = std::max(2.0f, h * 0.08f);
    return FillTemplate(Read("button"), {{"W", Number(w)},
                                         {"H", Number(h)},
                                         {"R", Number(r)},
                                         {"S", Number(shadow)},
                                         {"IH", Number(h - shadow)},
                                         {"IW", Number(w - 2 * inset)},
                                         {"HH", Number((h - shadow) * 0.42f)},
                                         {"L", Number(inset)},
                                         {"RI", Number(std::max(0.0f, r - inset))}});
  }
  // Any kind but Button is drawn as a panel. Its line is 1.2 % of the height, or 1.5 up to height
  // 125.
  const float line = std::max(1.5f, h * 0.012f);
  return FillTemplate(Read("panel"), {{"W", Number(w)},
                                      {"H", Number(h)},
                                      {"R", Number(r)},
                                      {"L", Number(line)},
                                      {"IW", Number(w - 2 * line)},
                                      {"IH", Number(h - 2 * line)},
                                      {"RI", Number(std::max(0.0f, r - line))}});
}

// One pass from left to right; filled-in values are not searched for fields again.
std::string FillTemplate(std::string text, const std::map<std::string, std::string>& fields) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string::npos) {
        auto field = fields.find(text.substr(i + 1, close - i - 1));
        if (field != fields.end()) {
          out += field->second;
          i = close + 1;
          continue;
        }
      }
    }
    // An unknown field or unclosed brace is copied as it stands, one character at a time, so a
    // known field inside it is still found: in "{a{W}" the {W} is filled.
    out += text[i++];
  }
  return out;
}

}  // namespace qf
