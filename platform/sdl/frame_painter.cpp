#include "platform/sdl/frame_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine.h"
#include "platform/text_layout.h"
#include "platform/ui.h"
#include "platform/utf8.h"

namespace qf {

struct FramePainter::Projected {
  SDL_Texture* texture = nullptr;
  SDL_Texture* source = nullptr;
  std::vector<SDL_Vertex> vertices;
  SDL_FRect at{};
  long lastUsed = 0;
};

namespace {

constexpr int kTypeSizes[] = {16, 20, 24, 30, 40, 48, 64};

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
SDL_Color ToSdl(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
Color Scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Toward(Color c, Color to, float t) {
  return {c.r + (to.r - c.r) * t, c.g + (to.g - c.g) * t, c.b + (to.b - c.b) * t, c.a + (to.a - c.a) * t};
}

}  // namespace

int TypeScale(float requested) {
  int best = kTypeSizes[0];
  for (int size : kTypeSizes)
    if (std::fabs(static_cast<float>(size) - requested) <= std::fabs(static_cast<float>(best) - requested)) best = size;
  return best;
}

FramePainter::FramePainter(SDL_Renderer* renderer, const ArtSource& art, FontFiles fonts)
    : renderer_(renderer), text_(renderer, fonts) {
  // The colour emoji font is a bitmap of one size: any point size gives it.
  emojiFont_ = TTF_OpenFont(fonts.emoji.c_str(), 109);
  textures_ = std::make_unique<ArtTextures>(renderer, art, emojiFont_);
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

FramePainter::~FramePainter() {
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
      const float k = std::min(size.x / static_cast<float>(w), size.y / static_cast<float>(h));
      size = {static_cast<float>(w) * k, static_cast<float>(h) * k};
    }
  }
  const SDL_Color c = ToSdl(tint);
  SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(texture, c.a);
  const SDL_FRect dst{center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
  SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

void FramePainter::PaintBox(WidgetArt kind, Vec2 center, Vec2 size, float radius, Color tint) {
  const int w = static_cast<int>(std::lround(size.x * scale_));
  const int h = static_cast<int>(std::lround(size.y * scale_));
  PaintTexture(textures_->Widget(kind, w, h, static_cast<int>(std::lround(radius * scale_)), tint), center, size,
               {1, 1, 1, 1});
}

void FramePainter::PaintText(const std::string& text, float fontSize, bool bold, Color color, Vec2 center, Vec2 size,
                             int align, bool wrap) {
  const int pixels = static_cast<int>(std::lround(static_cast<float>(TypeScale(fontSize)) * scale_));
  const std::vector<std::string> lines = LayOutLines(text, wrap ? size.x : 0, [&](std::string_view piece) {
    return static_cast<float>(text_.Width(std::string(piece), pixels, bold)) / scale_;
  });
  float widest = 0;
  for (const std::string& line : lines)
    widest = std::max(widest, static_cast<float>(text_.Width(line, pixels, bold)) / scale_);
  const float lineHeight = static_cast<float>(text_.LineSkip(pixels, bold)) / scale_;
  // Too long or too tall for its label: shrunk to fit, as one block.
  float k = 1;
  if (size.x > 0 && widest > size.x) k = size.x / widest;
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  if (lines.size() > 1 && size.y > 0 && blockHeight * k > size.y) k = size.y / blockHeight;
  float y = center.y - blockHeight * k / 2 + lineHeight * k / 2;
  for (const std::string& piece : lines) {
    const TextPainter::Line line = text_.Render(piece, pixels, bold);
    if (line.texture) {
      const Vec2 drawn = Vec2{static_cast<float>(line.width) / scale_, static_cast<float>(line.height) / scale_} * k;
      float x = center.x;
      if (align < 0) x = center.x - size.x / 2 + drawn.x / 2;
      if (align > 0) x = center.x + size.x / 2 - drawn.x / 2;
      PaintTexture(line.texture, {x, y}, drawn, color);
    }
    y += lineHeight * k;
  }
}

namespace {

bool SameVertices(const std::vector<SDL_Vertex>& a, const std::vector<SDL_Vertex>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].position.x - b[i].position.x) > 0.01f || std::fabs(a[i].position.y - b[i].position.y) > 0.01f)
      return false;
    if (std::memcmp(&a[i].color, &b[i].color, sizeof(SDL_Color)) != 0) return false;
  }
  return true;
}

SDL_Texture* Project(SDL_Renderer* renderer_, float scale_, SDL_Texture* source, std::vector<SDL_Vertex> vertices,
                     SDL_FRect box) {
  const float x0 = std::floor(box.x), y0 = std::floor(box.y);
  const int w = static_cast<int>(std::ceil((box.x + box.w - x0) * scale_)) + 1;
  const int h = static_cast<int>(std::ceil((box.y + box.h - y0) * scale_)) + 1;
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) return nullptr;
  for (SDL_Vertex& v : vertices) v.position = {(v.position.x - x0) * scale_, (v.position.y - y0) * scale_};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, target);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  // Strips meet without overlapping: each pixel is the picture's own, alpha included.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_RenderGeometry(renderer_, source, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(renderer_, previous);
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  return target;
}

}  // namespace

void FramePainter::PaintSprite(const Camera& camera, const SceneSprite& item) {
  const SpriteRenderer& sprite = *item.sprite;
  const SceneQuad quad{item.position, item.rotation, item.scale, sprite.size, sprite.flat};
  const std::vector<ScreenVertex> vertices = ProjectQuad(camera, quad, StripCount(camera, quad));
  if (vertices.empty()) return;
  float minX = vertices[0].position.x, maxX = minX, minY = vertices[0].position.y, maxY = minY;
  for (const ScreenVertex& v : vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
    minY = std::min(minY, v.position.y);
    maxY = std::max(maxY, v.position.y);
  }
  // Rasterised as wide as it is drawn at its widest, in the picture's own shape.
  const float width = std::max(maxX - minX, 1.0f) * scale_;
  const float height = width * sprite.size.y / std::max(sprite.size.x, 1e-6f);
  SDL_Texture* texture = textures_->Picture(sprite.sprite(), width, height, ArtTextures::Sizing::Coarse);
  if (!texture) return;
  const SDL_Color c = ToSdl(sprite.color());
  std::vector<SDL_Vertex> out;
  out.reserve(vertices.size());
  for (const ScreenVertex& v : vertices) out.push_back({{v.position.x, v.position.y}, c, {v.uv.x, v.uv.y}});
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  if (!software_) {
    SDL_RenderGeometry(renderer_, texture, out.data(), static_cast<int>(out.size()), nullptr, 0);
    return;
  }
  // SDL's software triangles are slow: an image that lies still is drawn
  // once into a picture of its own and then copied; one that moves is drawn
  // as triangles.
  std::unique_ptr<Projected>& slot = projected_[item.sprite];
  if (!slot) slot = std::make_unique<Projected>();
  Projected& p = *slot;
  p.lastUsed = frame_;
  const bool still = p.source == texture && SameVertices(p.vertices, out);
  if (!still) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = nullptr;
    p.source = texture;
    p.vertices = out;
    SDL_RenderGeometry(renderer_, texture, out.data(), static_cast<int>(out.size()), nullptr, 0);
    return;
  }
  if (!p.texture) {
    p.texture = Project(renderer_, scale_, texture, out, {minX, minY, maxX - minX, maxY - minY});
    int w = 0, h = 0;
    if (p.texture) SDL_QueryTexture(p.texture, nullptr, nullptr, &w, &h);
    p.at = {std::floor(minX), std::floor(minY), static_cast<float>(w) / scale_, static_cast<float>(h) / scale_};
  }
  if (p.texture) SDL_RenderCopyF(renderer_, p.texture, nullptr, &p.at);
}

void FramePainter::PaintBackdrop(Color background) {
  const SDL_Color bg = ToSdl(background);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
  SDL_RenderClear(renderer_);  // the letterbox bars too
  // The camera's colour, lit from above: lighter at the top, deeper below, in
  // bands a colour step apart (solid rectangles are quick to draw in software).
  const Color top = Toward(background, {1, 1, 1, 1}, 0.12f), bottom = Scaled(background, 0.7f);
  constexpr int kBands = 48;
  for (int i = 0; i < kBands; ++i) {
    const SDL_Color c = ToSdl(Toward(top, bottom, (static_cast<float>(i) + 0.5f) / kBands));
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    const float y0 = static_cast<float>(kCanvasHeight) * static_cast<float>(i) / kBands;
    const float y1 = static_cast<float>(kCanvasHeight) * static_cast<float>(i + 1) / kBands;
    const SDL_FRect band{0, y0, static_cast<float>(kCanvasWidth), y1 - y0};
    SDL_RenderFillRectF(renderer_, &band);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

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
      const bool emoji = image.sprite().list == "emojis";
      PaintTexture(textures_->Picture(image.sprite(), size.x * scale_, size.y * scale_), center, size, image.color(),
                   emoji);
      break;
    }
    case WidgetKind::Text: {
      const auto& text = static_cast<const Text&>(*item.widget);
      const int align = text.align == Align::Left ? -1 : text.align == Align::Right ? 1 : 0;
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
      tint = Toward(tint, {0.55f, 0.57f, 0.62f, 0.75f}, 0.7f);
    } else if (button.look() == Button::Look::Pressed) {
      tint = Scaled(tint, 0.82f);
      at.y += size.y * 0.05f;  // pressed into its shadow
    }
    PaintBox(WidgetArt::Button, at, size, std::min(size.y * 0.32f, 20.0f), tint);
    const Vec2 face{at.x, at.y - size.y * 0.04f};
    const float labelSize = std::min(size.y * 0.46f, 40.0f);
    PaintText(button.label, labelSize, true, {0, 0, 0, 0.25f * tint.a}, face + Vec2{0, 2}, size * 0.9f, 0);
    PaintText(button.label, labelSize, true, {1, 1, 1, button.interactable ? 1.0f : 0.7f}, face, size * 0.9f, 0);
  }
}

void FramePainter::PaintField(const InputField& field, Vec2 center, Vec2 size, const Engine& engine) {
  {
    PaintBox(WidgetArt::InputField, center, size, std::min(size.y * 0.3f, 16.0f), {0.97f, 0.96f, 1.0f, 1});
    const float fontSize = std::min(size.y * 0.5f, 30.0f);
    const Vec2 inner{size.x - 28, size.y};
    const bool empty = field.text().empty();
    PaintText(empty ? field.placeholder : field.text(), fontSize, false,
              empty ? Color{0.45f, 0.47f, 0.56f, 1} : Color{0.1f, 0.11f, 0.2f, 1}, center, inner, -1);
    // The caret of the focused field, at its place in the text, blinking.
    if (field.focused() && std::fmod(engine.realTime(), 1.0) < 0.6) {
      float caretX = center.x - inner.x / 2;
      const std::string before = field.text().substr(0, utf8::PrefixBytes(field.text(), field.caret()));
      if (!before.empty()) {
        const int px = static_cast<int>(std::lround(static_cast<float>(TypeScale(fontSize)) * scale_));
        caretX += static_cast<float>(text_.Render(before, px, false).width) / scale_ + 1;
      }
      const float h = static_cast<float>(TypeScale(fontSize)) * 1.1f;
      SDL_SetRenderDrawColor(renderer_, 40, 60, 160, 255);
      const SDL_FRect caret{caretX, center.y - h / 2, 3, h};
      SDL_RenderFillRectF(renderer_, &caret);
    }
  }
}

void FramePainter::Paint(const DrawList& list, const Engine& engine) {
  int outW = kCanvasWidth, outH = kCanvasHeight;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  scale_ = std::max(0.25f, std::min(static_cast<float>(outW) / kCanvasWidth, static_cast<float>(outH) / kCanvasHeight));

  const Camera* camera = engine.mainCamera();
  PaintBackdrop(camera ? camera->backgroundColor : Color{0, 0, 0, 1});

  if (camera) {
    for (const SceneSprite& sprite : list.sprites) PaintSprite(*camera, sprite);
  }
  for (const CanvasItem& item : list.canvas) PaintWidget(item, engine);

  for (auto it = projected_.begin(); it != projected_.end();) {
    if (it->second->lastUsed != frame_) {
      SDL_DestroyTexture(it->second->texture);
      it = projected_.erase(it);
    } else {
      ++it;
    }
  }
  ++frame_;
  textures_->EndFrame();
  text_.EndFrame();
}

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
