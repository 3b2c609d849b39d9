#pragma once
// Draws a frame of the engine on a 1280x720 canvas: the camera's background,
// the scene's images in perspective, then the widgets. The SDL renderer's
// output size gives the real pixel scale, at which pictures and text are
// rasterised, so they stay sharp in a large window or on a dense screen.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/art_source.h"
#include "platform/draw_list.h"
#include "platform/math.h"
#include "platform/sdl/art_textures.h"
#include "platform/sdl/perspective.h"
#include "platform/sdl/text_painter.h"

struct SDL_Renderer;

namespace qf {

class Engine;
class SpriteRenderer;
class Button;
class InputField;
class Text;

inline constexpr int kCanvasWidth = 1280;
inline constexpr int kCanvasHeight = 720;

// Text sizes on the canvas: every label snaps to one of these.
int TypeScale(float requested);

class FrameCommands;

class FramePainter {
 public:
  FramePainter(SDL_Renderer* renderer, const ArtSource& art, FontFiles fonts = {});
  ~FramePainter();
  FramePainter(const FramePainter&) = delete;
  FramePainter& operator=(const FramePainter&) = delete;

  // Draws (does not present) the frame. A frame that would draw what the
  // last one drew, from the same pictures, is not drawn: false, and the last
  // one presented may stay on the screen.
  bool Paint(const DrawList& list, const Engine& engine);
  // What is presented stays on the target (as on SDL's software renderer, which always keeps it): a
  // frame draws only where it differs from the last.
  void KeepsFrames() { keepsFrames_ = true; }
  // The next frame is drawn whole whatever it shows (the screen lost what it showed).
  void Invalidate() { invalid_ = true; }
  // ... and with its scene images all smooth: it is to be read back.
  void ReadBackNext() { invalid_ = smoothNext_ = true; }
  bool hasTextFont() const { return text_.hasFont(); }
  bool hasEmojiFont() const { return emojiFont_ != nullptr; }
  // Every character of the frame's labels, buttons and fields that the text
  // font has no glyph for, by widget: what this frame would draw as a box.
  struct MissingGlyph {
    const Widget* widget;
    char32_t character;
  };
  std::vector<MissingGlyph> MissingGlyphs(const DrawList& list);
  // The size in canvas pixels that a label's text is drawn at in a box of `size`, once shrunk to fit it.
  float DrawnTextSize(const Text& text, Vec2 size);

 private:
  struct FittedText {
    std::vector<std::string> lines;
    int pixels = 0;        // the type size in real pixels
    float lineHeight = 0;  // canvas pixels
    float k = 1;           // the shrink that makes it fit its box
  };
  FittedText Fit(const std::string& text, float fontSize, bool bold, Vec2 size, bool wrap);
  void PaintSprite(const Camera& camera, const SceneSprite& sprite);
  void PaintWidget(const CanvasItem& item, const Engine& engine);
  // The backdrop is one copy of a picture made once per colour and size,
  // over the letterbox bars' fill only where there are bars.
  void PaintBackdrop(Color background, int outW, int outH);
  SDL_Texture* MakeBackdrop(Color background, int w, int h);
  void PaintButton(const Button& button, Vec2 center, Vec2 size);
  void PaintField(const InputField& field, Vec2 center, Vec2 size, const Engine& engine);
  void PaintTexture(SDL_Texture* texture, Vec2 center, Vec2 size, Color tint, bool keepAspect = false);
  void PaintText(const std::string& text, float fontSize, bool bold, Color color, Vec2 center, Vec2 size, int align,
                 bool wrap = false);
  void PaintBox(WidgetArt kind, Vec2 center, Vec2 size, float radius, Color tint);

  struct Projected;  // a scene image drawn in perspective, kept while it stays where it is

  SDL_Renderer* renderer_;
  std::unique_ptr<FrameCommands> commands_;
  bool madeTexture_ = false;  // a picture of this frame's own was made: the frame differs
  bool invalid_ = false;
  bool smoothNext_ = false;
  bool smoothAll_ = false;
  std::pair<int, int> lastOutput_{0, 0};
  bool software_ = false;
  bool keepsFrames_ = false;  // software_, or told so
  std::map<const SpriteRenderer*, std::unique_ptr<Projected>> projected_;
  long frame_ = 0;

  TTF_Font* emojiFont_ = nullptr;
  TextPainter text_;
  std::unique_ptr<ArtTextures> textures_;
  float scale_ = 1;                           // real pixels per canvas pixel
  Vec2 canvas_{kCanvasWidth, kCanvasHeight};  // the engine's, sideways or upright
  SDL_Texture* backdrop_ = nullptr;
  std::tuple<std::uint32_t, int, int> backdropKey_{};  // colour, w, h
};

}  // namespace qf
