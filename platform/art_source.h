#pragma once
// Where a drawing back end finds its pictures: vector art (SVG text) for each
// catalogue entry and for the widgets' backgrounds, and the emoji an entry
// stands for. The back end rasterises them at the real pixel size it draws at.
#include <string>

#include "platform/ui.h"

namespace qf {

enum class WidgetArt { Button, Panel, InputField };

class ArtSource {
 public:
  virtual ~ArtSource() = default;
  // The entry's SVG; empty when there is none. For an emoji entry this is the
  // drawn picture used where the emoji font has no glyph.
  virtual std::string Svg(const Sprite& sprite) const = 0;
  // The code point an entry shows from the emoji font, or 0.
  virtual char32_t Emoji(const Sprite& sprite) const = 0;
  // A widget's background, `width` x `height` pixels with corners of `radius`.
  virtual std::string WidgetSvg(WidgetArt kind, int width, int height, int radius) const = 0;
};

}  // namespace qf
