/*
 * Turns a draw list into queued drawing commands, then decides how much of them to run. Paint
 * first sets the canvas size and scale_, the factor between canvas and real pixels that the
 * painting methods share. Backdrop, scene images and widgets then go into commands_, from back to
 * front. A texture made on the way sets madeTexture_ or raises a made() count, and either forces a
 * full redraw; otherwise the commands are compared with the previous frame's and dropped, run for
 * the changed area, or run whole. With a software renderer, projected_ also keeps a smooth picture
 * of scene images that lie still.
 */
#include "platform/sdl/frame_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine.h"
#include "platform/sdl/frame_commands.h"
#include "platform/text_layout.h"
#include "platform/ui.h"
#include "platform/utf8.h"

namespace qf {

// What is remembered of one scene image between frames. `texture` belongs to the painter, which
// destroys it, and is null until the image has lain still; `source` is borrowed from the art
// textures and serves only for comparison.
struct FramePainter::Projected {
  SDL_Texture* texture = nullptr;
  SDL_Texture* source = nullptr;
  std::vector<SDL_Vertex> vertices;
  SDL_FRect at{};
  long lastUsed = 0;
  int stillFrames = 0;  // frames it has been drawn where it was
};

namespace {

// In rising order, which TypeScale relies on to settle ties upwards.
constexpr int kTypeSizes[] = {16, 20, 24, 30, 40, 48, 64};

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
constexpr SDL_Color kWhite{255, 255, 255, 255};
// An image drawn in software is smoothed once it has lain still this many frames.
constexpr int kStillFrames = 3;
// Per side, so a smooth picture holds four texture pixels for each real one.
constexpr int kSupersample = 2;
// Alpha is left alone: darkening a colour does not make it more transparent.
Color Scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// Alpha moves along with the colour; t = 0 gives `c` and t = 1 gives `to`.
Color Toward(Color c, Color to, float t) {
  return {c.r + (to.r - c.r) * t, c.g + (to.g - c.g) * t, c.b + (to.b - c.b) * t, c.a + (to.a - c.a) * t};
}

}  // namespace

// The nearest size wins, and `<=` gives a tie to the later, larger one: 18 is as far from 16 as
// from 20 and becomes 20. Requests beyond the ends give 16 or 64.
int TypeScale(float requested) {
  int best = kTypeSizes[0];
  for (int size : kTypeSizes)
    if (std::fabs(static_cast<float>(size) - requested) <= std::fabs(static_cast<float>(best) - requested)) best = size;
  return best;
}

FramePainter::FramePainter(SDL_Renderer* renderer, const ArtSource& art, FontFiles fonts)
    : renderer_(renderer), commands_(std::make_unique<FrameCommands>()), text_(renderer, fonts) {
  // The colour emoji font is a bitmap of one size: any point size gives it.
  emojiFont_ = TTF_OpenFont(fonts.emoji.c_str(), 109);
  // Made after the emoji font is opened, since it is handed the font, which may be null.
  textures_ = std::make_unique<ArtTextures>(renderer, art, emojiFont_);
  SDL_RendererInfo info;
  // If the query fails, the renderer counts as not software and images are drawn as triangles.
  software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  keepsFrames_ = software_;
}

// The textures belong to the renderer, so the painter must be destroyed before it. The art
// textures go before the emoji font they were given.
FramePainter::~FramePainter() {
  if (backdrop_) SDL_DestroyTexture(backdrop_);
  for (auto& [sprite, p] : projected_) SDL_DestroyTexture(p->texture);
  textures_.reset();
  if (emojiFont_) TTF_CloseFont(emojiFont_);
}

void FramePainter::PaintTexture(SDL_Texture* texture, Vec2 center, Vec2 size, Color tint, bool keepAspect) {
  if (!texture) return;
  if (keepAspect) {
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    if (w > 0 && h > 0) {
      // The smaller ratio fits the whole picture inside the box: 100x50 in 60x60 gives min(0.6,
      // 1.2) = 0.6, so 60x30 about the same centre.
      const float k = std::min(size.x / static_cast<float>(w), size.y / static_cast<float>(h));
      size = {static_cast<float>(w) * k, static_cast<float>(h) * k};
    }
  }
  const SDL_FRect dst{center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
  commands_->Copy(texture, nullptr, dst, ToSdl(tint), SDL_BLENDMODE_BLEND);
}

// The box is made at its real pixel size with the tint already in it, so the copies below use
// plain white.
void FramePainter::PaintBox(WidgetArt kind, Vec2 center, Vec2 size, float radius, Color tint) {
  const int w = static_cast<int>(std::lround(size.x * scale_));
  const int h = static_cast<int>(std::lround(size.y * scale_));
  const ArtTextures::Box box = textures_->Widget(kind, w, h, static_cast<int>(std::lround(radius * scale_)), tint);
  if (!box.texture) return;
  // On whole real pixels, so that the pieces below meet without a seam.
  const int left = static_cast<int>(std::lround((center.x - size.x / 2) * scale_));
  const int top = static_cast<int>(std::lround((center.y - size.y / 2) * scale_));
  // Without `from`, the part is cut out of the box's own texture; with it, the whole of `from` is
  // stretched over the part. Empty parts are skipped, so a rim may be missing on any side. At
  // scale 1.5, pixel 10 goes out as 10.25 / 1.5 and comes back as 10.25, which truncates to 10;
  // without the quarter, rounding could bring back 9.999 and land on 9.
  auto copy = [&](SDL_Rect part, SDL_Texture* from = nullptr, SDL_BlendMode blend = SDL_BLENDMODE_BLEND) {
    if (part.w <= 0 || part.h <= 0) return;
    // A quarter pixel in: SDL truncates where it scales to real pixels.
    const SDL_FRect dst{(static_cast<float>(left + part.x) + 0.25f) / scale_,
                        (static_cast<float>(top + part.y) + 0.25f) / scale_,
                        (static_cast<float>(part.w) + 0.25f) / scale_, (static_cast<float>(part.h) + 0.25f) / scale_};
    commands_->Copy(from ? from : box.texture, from ? nullptr : &part, dst, kWhite, blend);
  };
  const SDL_Rect o{box.opaque.x, box.opaque.y, box.opaque.w, box.opaque.h};
  // With no opaque middle the whole box has to be blended.
  if (o.w == 0) {
    copy({0, 0, w, h});
    return;
  }
  // The opaque middle is copied; only the rim around it is blended.
  copy({0, 0, w, o.y});
  // The top and bottom rims span the full width and the side rims only the height between them, so
  // no pixel is blended twice. For a 200x60 box with its middle at 10, 10 sized 180x40, the bottom
  // rim starts at 50 and the right one at 190.
  copy({0, o.y + o.h, w, h - o.y - o.h});
  copy({0, o.y, o.x, o.h});
  copy({o.x + o.w, o.y, w - o.x - o.w, o.h});
  copy(o, box.core, SDL_BLENDMODE_NONE);
}

// Text is measured at the real pixel size it will be rasterised at, then divided by scale_, so
// line breaks and widths match what is drawn. Results other than `pixels` are in canvas units or
// ratios.
FramePainter::FittedText FramePainter::Fit(const std::string& text, float fontSize, bool bold, Vec2 size, bool wrap) {
  FittedText fit;
  fit.pixels = static_cast<int>(std::lround(static_cast<float>(TypeScale(fontSize)) * scale_));
  fit.lines = LayOutLines(text, wrap ? size.x : 0, [&](std::string_view piece) {
    return static_cast<float>(text_.Width(std::string(piece), fit.pixels, bold)) / scale_;
  });
  float widest = 0;
  for (const std::string& line : fit.lines)
    widest = std::max(widest, static_cast<float>(text_.Width(line, fit.pixels, bold)) / scale_);
  fit.lineHeight = static_cast<float>(text_.LineSkip(fit.pixels, bold)) / scale_;
  // Too long or too tall for its label: shrunk to fit, as one block.
  if (size.x > 0 && widest > size.x) fit.k = size.x / widest;
  const float blockHeight = fit.lineHeight * static_cast<float>(fit.lines.size());
  // Replaces the width's shrink only when the block is still too tall, so the new factor is the
  // smaller and satisfies both. With widths 250 in 200, k is 0.8; three lines of 30 are then 72
  // high, and in a height of 60 k becomes 60 / 90 = 0.67. A single line is not shrunk for height.
  if (fit.lines.size() > 1 && size.y > 0 && blockHeight * fit.k > size.y) fit.k = size.y / blockHeight;
  return fit;
}

// Measured at the scale of the latest Paint, or 1 before the first. A request for 36 snaps to 40,
// and with a shrink of 0.8 gives 32.
float FramePainter::DrawnTextSize(const Text& text, Vec2 size) {
  return static_cast<float>(TypeScale(text.fontSize)) * Fit(text.text(), text.fontSize, text.bold, size, text.wrap).k;
}

void FramePainter::PaintText(const std::string& text, float fontSize, bool bold, Color color, Vec2 center, Vec2 size,
                             int align, bool wrap) {
  const FittedText fit = Fit(text, fontSize, bold, size, wrap);
  const std::vector<std::string>& lines = fit.lines;
  const int pixels = fit.pixels;
  const float lineHeight = fit.lineHeight, k = fit.k;
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  // The centre of the first line, with the block centred on center.y: three lines of 30 around 100
  // are drawn at 70, 100 and 130.
  float y = center.y - blockHeight * k / 2 + lineHeight * k / 2;
  for (const std::string& piece : lines) {
    const TextPainter::Line line = text_.Render(piece, pixels, bold);
    // A line without a texture draws nothing but still takes up its height below.
    if (line.texture) {
      const Vec2 drawn = Vec2{static_cast<float>(line.width) / scale_, static_cast<float>(line.height) / scale_} * k;
      float x = center.x;
      // A texture is placed by its centre, so aligning to an edge of the box means stepping half
      // the drawn width in from it.
      if (align < 0) x = center.x - size.x / 2 + drawn.x / 2;
      if (align > 0) x = center.x + size.x / 2 - drawn.x / 2;
      PaintTexture(line.texture, {x, y}, drawn, color);
    }
    y += lineHeight * k;
  }
}

namespace {

// Positions may differ by a hundredth of a canvas pixel, which absorbs rounding in the projection;
// colours must match exactly, so a fading image does not count as still.
bool SameVertices(const std::vector<SDL_Vertex>& a, const std::vector<SDL_Vertex>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].position.x - b[i].position.x) > 0.01f || std::fabs(a[i].position.y - b[i].position.y) > 0.01f)
      return false;
    if (std::memcmp(&a[i].color, &b[i].color, sizeof(SDL_Color)) != 0) return false;
  }
  return true;
}

// The image drawn at kSupersample times its size, to be drawn scaled down
// linearly: its edges and its own lines come out smooth.
SDL_Texture* Project(SDL_Renderer* renderer_, float scale_, SDL_Texture* source, std::vector<SDL_Vertex> vertices,
                     SDL_FRect box) {
  // Drawn at once, ahead of the frame's queued commands. The picture starts at a whole canvas
  // pixel and has a spare margin at its far edges. At scale 1.5, k is 3: a box from 10.4 with
  // width 20 starts at 10 and needs ceil(20.4 * 3) + 2 = 64 texture pixels.
  const float k = scale_ * kSupersample;
  const float x0 = std::floor(box.x), y0 = std::floor(box.y);
  const int w = static_cast<int>(std::ceil((box.x + box.w - x0) * k)) + kSupersample;
  const int h = static_cast<int>(std::ceil((box.y + box.h - y0) * k)) + kSupersample;
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) return nullptr;
  for (SDL_Vertex& v : vertices) v.position = {(v.position.x - x0) * k, (v.position.y - y0) * k};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, target);
  // Cleared to full transparency, so what lies outside the projected image does not show when the
  // picture is blended.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // Strips meet without overlapping: each pixel is the picture's own, alpha included.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_RenderGeometry(renderer_, source, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
  // The source is shared with the triangle path, which needs it blended again.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(renderer_, previous);
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
  return target;
}

}  // namespace

// Projects the image, picks a texture size to suit, and queues either triangles or a copy of its
// smooth picture.
void FramePainter::PaintSprite(const Camera& camera, const SceneSprite& item) {
  const SpriteRenderer& sprite = *item.sprite;
  const SceneQuad quad{item.position, item.rotation, item.scale, sprite.size, sprite.flat};
  const std::vector<ScreenVertex> vertices = ProjectQuad(camera, quad, StripCount(camera, quad));
  // No strip had all its corners in front of the camera.
  if (vertices.empty()) return;
  float minX = vertices[0].position.x, maxX = minX, minY = vertices[0].position.y, maxY = minY;
  for (const ScreenVertex& v : vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
    minY = std::min(minY, v.position.y);
    maxY = std::max(maxY, v.position.y);
  }
  // Rasterised as large as it is drawn along its longer side on the screen,
  // in the picture's own shape: an image turning about an axis keeps one size.
  const float aspect = sprite.size.y / std::max(sprite.size.x, 1e-6f);
  // Either side on the screen may be the longer one, so the height is turned into the width it
  // implies. An image twice as wide as high that covers 100x80 gets max(100, 80 / 0.5) = 160,
  // hence 160x80 before scale_.
  const float width = std::max({maxX - minX, (maxY - minY) / std::max(aspect, 1e-6f), 1.0f}) * scale_;
  const float height = width * aspect;
  SDL_Texture* texture = textures_->Picture(sprite.sprite(), width, height, ArtTextures::Sizing::Coarse);
  if (!texture) return;
  const SDL_Color c = ToSdl(sprite.color());
  std::vector<SDL_Vertex> out;
  out.reserve(vertices.size());
  for (const ScreenVertex& v : vertices) out.push_back({{v.position.x, v.position.y}, c, {v.uv.x, v.uv.y}});
  if (!software_) {
    commands_->Triangles(texture, std::move(out));
    return;
  }
  // SDL's software triangles are slow and hard-edged: an image that lies
  // still is drawn once into a smooth picture of its own and then copied;
  // one that moves is drawn as triangles.
  std::unique_ptr<Projected>& slot = projected_[item.sprite];
  if (!slot) slot = std::make_unique<Projected>();
  Projected& p = *slot;
  // Marks the image as drawn this frame, so the sweep at the end of Paint keeps it.
  p.lastUsed = frame_;
  // The stored vertices are replaced only on a mismatch, so slow drift adds up against them until
  // it is noticed.
  if (p.source == texture && SameVertices(p.vertices, out)) {
    ++p.stillFrames;
  } else {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = nullptr;
    p.source = texture;
    p.vertices = out;
    p.stillFrames = 0;
  }
  // The count is 0 on the first frame in a place, so the smooth picture is made on the fourth
  // identical one. A frame that is to be read back does not wait.
  if (p.stillFrames < kStillFrames && !smoothAll_) {
    commands_->Triangles(texture, std::move(out));
    return;
  }
  if (!p.texture) {
    p.texture = Project(renderer_, scale_, texture, out, {minX, minY, maxX - minX, maxY - minY});
    // Set even if making the picture failed. The texture is then still null, so nothing is drawn
    // for the image and the next frame tries again.
    madeTexture_ = true;
    int w = 0, h = 0;
    if (p.texture) SDL_QueryTexture(p.texture, nullptr, nullptr, &w, &h);
    const float k = scale_ * kSupersample;
    // Taken from the texture's real size, margin included, so it shrinks by exactly kSupersample
    // on the screen and is not stretched.
    p.at = {std::floor(minX), std::floor(minY), static_cast<float>(w) / k, static_cast<float>(h) / k};
  }
  if (p.texture) commands_->Copy(p.texture, nullptr, p.at, kWhite, SDL_BLENDMODE_BLEND);
}

// Bars appear when the canvas's shape differs from the output's: 1280x720 in 1600x1000 has scale
// 1.25 and covers 1600x900.
void FramePainter::PaintBackdrop(Color background, int outW, int outH) {
  const int w = static_cast<int>(std::lround(canvas_.x * scale_));
  const int h = static_cast<int>(std::lround(canvas_.y * scale_));
  const SDL_Color bg = ToSdl(background);
  if (outW != w || outH != h) commands_->Clear({bg.r, bg.g, bg.b, 255});  // letterbox bars: the camera's colour
  const std::uint32_t packed = static_cast<std::uint32_t>(bg.r) << 16 | bg.g << 8 | bg.b;
  // Alpha is not in the key because the backdrop is opaque. A failed attempt leaves backdrop_ null
  // and is repeated next frame.
  if (!backdrop_ || backdropKey_ != std::make_tuple(packed, w, h)) {
    if (backdrop_) SDL_DestroyTexture(backdrop_);
    backdrop_ = MakeBackdrop(background, w, h);
    backdropKey_ = {packed, w, h};
    madeTexture_ = true;
  }
  if (!backdrop_) return;
  const SDL_FRect all{0, 0, canvas_.x, canvas_.y};
  commands_->Copy(backdrop_, nullptr, all, kWhite, SDL_BLENDMODE_NONE);
}

// The caller owns the result, which is null on failure. A renderer that draws into a surface has
// no window and gets ARGB8888.
SDL_Texture* FramePainter::MakeBackdrop(Color background, int w, int h) {
  // In the pixels of what it is drawn on, so that drawing it is a plain copy.
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  const Uint32 format = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_ARGB8888};
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  if (!s) s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  // The camera's colour, lit from above: lighter at the top, deeper below.
  const Color top = Toward(background, {1, 1, 1, 1}, 0.12f), bottom = Scaled(background, 0.7f);
  // One colour a row, taken at the row's middle. A channel of 0.5 runs from about 0.56 at the top
  // to 0.35 at the bottom.
  for (int y = 0; y < h; ++y) {
    const SDL_Color c = ToSdl(Toward(top, bottom, (static_cast<float>(y) + 0.5f) / static_cast<float>(h)));
    const SDL_Rect row{0, y, w, 1};
    SDL_FillRect(s, &row, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  return texture;
}

// The casts are unchecked: item.kind must match the widget's real type.
void FramePainter::PaintWidget(const CanvasItem& item, const Engine& engine) {
  const Vec2 center = item.rect.center, size = item.rect.size;
  switch (item.kind) {
    case WidgetKind::Panel: {
      const auto& panel = static_cast<const Panel&>(*item.widget);
      PaintBox(WidgetArt::Panel, center, size, panel.cornerRadius, panel.background);
      break;
    }
    case WidgetKind::Button:
      PaintButton(static_cast<const Button&>(*item.widget), center, size);
      break;
    case WidgetKind::InputField:
      PaintField(static_cast<const InputField&>(*item.widget), center, size, engine);
      break;
    case WidgetKind::Image: {
      const auto& image = static_cast<const Image&>(*item.widget);
      // Emojis keep their shape inside the box; other images are stretched to fill it.
      const bool emoji = image.sprite().list == "emojis";
      PaintTexture(textures_->Picture(image.sprite(), size.x * scale_, size.y * scale_), center, size, image.color(),
                   emoji);
      break;
    }
    case WidgetKind::Text: {
      const auto& text = static_cast<const Text&>(*item.widget);
      const int align = text.align == Align::Left ? -1 : text.align == Align::Right ? 1 : 0;
      // The shadow is queued first so it lies under the text, and its alpha follows the text's so
      // both fade together.
      if (text.fontSize >= 36) {  // large text stands off what lies behind it
        PaintText(text.text(), text.fontSize, text.bold, {0, 0, 0, 0.35f * text.color.a}, center + Vec2{0, 3}, size,
                  align, text.wrap);
      }
      PaintText(text.text(), text.fontSize, text.bold, text.color, center, size, align, text.wrap);
      break;
    }
  }
}

void FramePainter::PaintButton(const Button& button, Vec2 center, Vec2 size) {
  {
    Color tint = button.color;
    Vec2 at = center;
    if (button.look() == Button::Look::Disabled) {
      // Alpha is drawn in too: an opaque button ends at 1 - 0.25 * 0.7 = 0.825.
      tint = Toward(tint, {0.55f, 0.57f, 0.62f, 0.75f}, 0.7f);
    } else if (button.look() == Button::Look::Pressed) {
      tint = Scaled(tint, 0.82f);
      at.y += size.y * 0.05f;  // pressed into its shadow
    }
    PaintBox(WidgetArt::Button, at, size, std::min(size.y * 0.32f, 20.0f), tint);
    // Derived from the moved position, so the label sinks with a pressed button.
    const Vec2 face{at.x, at.y - size.y * 0.04f};
    // A button 60 high asks for 27.6, which snaps to 30; from about 87 high the request stays at
    // 40.
    const float labelSize = std::min(size.y * 0.46f, 40.0f);
    PaintText(button.label, labelSize, true, {0, 0, 0, 0.25f * tint.a}, face + Vec2{0, 2}, size * 0.9f, 0);
    PaintText(button.label, labelSize, true, {1, 1, 1, button.interactable ? 1.0f : 0.7f}, face, size * 0.9f, 0);
  }
}

void FramePainter::PaintField(const InputField& field, Vec2 center, Vec2 size, const Engine& engine) {
  {
    PaintBox(WidgetArt::InputField, center, size, std::min(size.y * 0.3f, 16.0f), {0.97f, 0.96f, 1.0f, 1});
    const float fontSize = std::min(size.y * 0.5f, 30.0f);
    // Leaves 14 canvas pixels free on each side.
    const Vec2 inner{size.x - 28, size.y};
    const bool empty = field.text().empty();
    PaintText(empty ? field.placeholder : field.text(), fontSize, false,
              empty ? Color{0.45f, 0.47f, 0.56f, 1} : Color{0.1f, 0.11f, 0.2f, 1}, center, inner, -1);
    // The caret of the focused field, at its place in the text, blinking.
    if (field.focused() && std::fmod(engine.realTime(), 1.0) < 0.6) {
      // The same left edge PaintText uses for align -1. The caret shows for the first 0.6 of each
      // second.
      float caretX = center.x - inner.x / 2;
      // The caret's place is turned into a byte count, so the cut does not split a multi-byte
      // character.
      const std::string before = field.text().substr(0, utf8::PrefixBytes(field.text(), field.caret()));
      if (!before.empty()) {
        const int px = static_cast<int>(std::lround(static_cast<float>(TypeScale(fontSize)) * scale_));
        caretX += static_cast<float>(text_.Render(before, px, false).width) / scale_ + 1;
      }
      const float h = static_cast<float>(TypeScale(fontSize)) * 1.1f;
      commands_->Fill({caretX, center.y - h / 2, 3, h}, {40, 60, 160, 255});
    }
  }
}

// Returns whether anything was drawn. The steps depend on their order: scale first, then painting,
// then the comparison, then the sweep of unused pictures.
bool FramePainter::Paint(const DrawList& list, const Engine& engine) {
  const Vec2 canvas = engine.canvasSize();
  const bool turned = canvas.x != canvas_.x || canvas.y != canvas_.y;
  canvas_ = canvas;
  // Starting values, kept if the output size cannot be read.
  int outW = static_cast<int>(canvas_.x), outH = static_cast<int>(canvas_.y);
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // The smaller ratio keeps the whole canvas visible. The floor of 0.25 keeps the divisions by
  // scale_ finite when the output shrinks to nothing.
  scale_ = std::max(0.25f, std::min(static_cast<float>(outW) / canvas_.x, static_cast<float>(outH) / canvas_.y));

  const long madeBefore = textures_->made() + text_.made();
  madeTexture_ = invalid_ || turned || outW != lastOutput_.first || outH != lastOutput_.second;
  // The requests are taken over for this frame and cleared, so each one lasts a single frame.
  smoothAll_ = smoothNext_;
  invalid_ = smoothNext_ = false;
  lastOutput_ = {outW, outH};
  const Camera* camera = engine.mainCamera();
  PaintBackdrop(camera ? camera->backgroundColor : Color{0, 0, 0, 1}, outW, outH);

  if (camera) {
    for (const SceneSprite& sprite : list.sprites) PaintSprite(*camera, sprite);
  }
  for (const CanvasItem& item : list.canvas) PaintWidget(item, engine);
  // New pictures may lie where old ones were: everything is drawn again.
  const bool fresh = madeTexture_ || textures_->made() + text_.made() != madeBefore;
  // A fresh frame does not ask for the changed area, because identical commands may now refer to
  // different pixels.
  const SDL_Rect changed = fresh ? SDL_Rect{} : commands_->ChangedArea();
  const bool same = !fresh && (changed.w <= 0 || changed.h <= 0);
  if (same) {
    commands_->Drop();
  } else if (!fresh && keepsFrames_) {
    // The target keeps the last frame: only what changed is drawn again.
    commands_->Run(renderer_, &changed);
  } else {
    commands_->Run(renderer_);
  }

  // Drops the pictures of images not drawn this frame, which also clears out sprites that have
  // gone. It runs before frame_ moves on, since lastUsed is compared with it.
  for (auto it = projected_.begin(); it != projected_.end();) {
    if (it->second->lastUsed != frame_) {
      SDL_DestroyTexture(it->second->texture);
      it = projected_.erase(it);
    } else {
      ++it;
    }
  }
  ++frame_;
  // Told only after the commands that use their textures have been run or dropped.
  textures_->EndFrame();
  text_.EndFrame();
  return !same;
}

// Mirrors the choices of text and weight in PaintWidget, PaintButton and PaintField; a change
// there has to be made here too. A character missing in two widgets is reported for both.
std::vector<FramePainter::MissingGlyph> FramePainter::MissingGlyphs(const DrawList& list) {
  std::vector<MissingGlyph> found;
  auto check = [&](const Widget* widget, const std::string& text, bool bold) {
    for (char32_t c : text_.MissingGlyphs(text, bold)) found.push_back({widget, c});
  };
  for (const CanvasItem& item : list.canvas) {
    switch (item.kind) {
      case WidgetKind::Text: {
        const auto& text = static_cast<const Text&>(*item.widget);
        check(item.widget, text.text(), text.bold);
        break;
      }
      case WidgetKind::Button:
        check(item.widget, static_cast<const Button&>(*item.widget).label, true);
        break;
      case WidgetKind::InputField: {
        const auto& field = static_cast<const InputField&>(*item.widget);
        check(item.widget, field.text().empty() ? field.placeholder : field.text(), false);
        break;
      }
      default:
        break;
    }
  }
  return found;
}

}  // namespace qf
