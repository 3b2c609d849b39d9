#pragma once
// Draws a frame of the engine on a 1280x720 canvas: the camera's background,
// the scene's images in perspective, then the widgets. The SDL renderer's
// output size gives the real pixel scale, at which pictures and text are
// rasterised, so they stay sharp in a large window or on a dense screen.
#include <map>
#include <memory>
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

inline constexpr int kCanvasWidth = 1280;
inline constexpr int kCanvasHeight = 720;

// Text sizes on the canvas: every label snaps to one of these.
int TypeScale(float requested);

class FramePainter {
 public:
  FramePainter(SDL_Renderer* renderer, const ArtSource& art, FontFiles fonts = {});
  ~FramePainter();
  FramePainter(const FramePainter&) = delete;
  FramePainter& operator=(const FramePainter&) = delete;

  // Draws (does not present) the frame.
  void Paint(const DrawList& list, const Engine& engine);
  bool hasTextFont() const { return text_.hasFont(); }
  bool hasEmojiFont() const { return emojiFont_ != nullptr; }
  // Every character of the frame's labels, buttons and fields that the text
  // font has no glyph for, by widget: what this frame would draw as a box.
  struct MissingGlyph {
    const Widget* widget;
    char32_t character;
  };
  std::vector<MissingGlyph> MissingGlyphs(const DrawList& list);

 private:
  void PaintSprite(const Camera& camera, const SceneSprite& sprite);
  void PaintWidget(const CanvasItem& item, const Engine& engine);
  void PaintBackdrop(Color background);
  void PaintButton(const Button& button, Vec2 center, Vec2 size);
  void PaintField(const InputField& field, Vec2 center, Vec2 size, const Engine& engine);
  void PaintTexture(SDL_Texture* texture, Vec2 center, Vec2 size, Color tint, bool keepAspect = false);
  void PaintText(const std::string& text, float fontSize, bool bold, Color color, Vec2 center, Vec2 size, int align,
                 bool wrap = false);
  void PaintBox(WidgetArt kind, Vec2 center, Vec2 size, float radius, Color tint);

  struct Projected;  // a scene image drawn in perspective, kept while it stays where it is

  SDL_Renderer* renderer_;
  bool software_ = false;
  std::map<const SpriteRenderer*, std::unique_ptr<Projected>> projected_;
  long frame_ = 0;

  TTF_Font* emojiFont_ = nullptr;
  TextPainter text_;
  std::unique_ptr<ArtTextures> textures_;
  float scale_ = 1;  // real pixels per canvas pixel
};

}  // namespace qf
