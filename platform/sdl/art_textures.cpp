/*
 * Rasterises SVG art and emoji glyphs into SDL textures and keeps them in three caches: pictures
 * by sprite and rounded size, widgets by exact size and look, emoji by code point. A lookup that
 * misses builds the texture through FromSvg or EmojiGlyph, and Use stamps it with the current
 * frame. EndFrame advances that frame count and frees pictures and widgets whose stamp is too old.
 * The caches own every texture handed out, so callers must not destroy them or hold them across
 * frames.
 */
#include "platform/sdl/art_textures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {
// Out of range values are clamped and the rest rounded to nearest: 0.5 becomes 128.
Uint32 Channel(float v) { return static_cast<Uint32>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
// About five seconds at 60 frames a second.
constexpr long kKeepFrames = 300;
constexpr int kLargest = 2048;  // pixels on a side: more would only be scaled down

// The largest rectangle about the middle of an ARGB8888 surface whose pixels
// are all opaque: grown from the middle row and column, then narrowed where
// its border is not; empty when the middle itself is not opaque.
ArtTextures::PixelRect OpaqueCore(const SDL_Surface* s) {
  auto alpha = [s](int x, int y) {
    return static_cast<const Uint8*>(s->pixels)[y * s->pitch + x * 4 + 3];  // B G R A in memory
  };
  const int cx = s->w / 2, cy = s->h / 2;
  if (s->w == 0 || s->h == 0 || alpha(cx, cy) != 255) return {};
  // Only the middle row and column are tested while growing, so the corners may still be
  // see-through.
  int x0 = cx, x1 = cx, y0 = cy, y1 = cy;  // inclusive
  while (x0 > 0 && alpha(x0 - 1, cy) == 255) --x0;
  while (x1 + 1 < s->w && alpha(x1 + 1, cy) == 255) ++x1;
  while (y0 > 0 && alpha(cx, y0 - 1) == 255) --y0;
  while (y1 + 1 < s->h && alpha(cx, y1 + 1) == 255) ++y1;
  auto rowOpaque = [&](int y) {
    for (int x = x0; x <= x1; ++x)
      if (alpha(x, y) != 255) return false;
    return true;
  };
  auto columnOpaque = [&](int x) {
    for (int y = y0; y <= y1; ++y)
      if (alpha(x, y) != 255) return false;
    return true;
  };
  // Each pass drops at most one row or column per side. On a 4x4 surface with only its corner
  // pixels see-through, the first pass drops rows 0 and 3, the second finds all borders opaque,
  // and the result is x 0, y 1, 4 wide, 2 high.
  while (x0 <= x1 && y0 <= y1) {
    bool narrowed = false;
    if (!rowOpaque(y0)) ++y0, narrowed = true;
    if (y0 <= y1 && !rowOpaque(y1)) --y1, narrowed = true;
    if (y0 <= y1 && !columnOpaque(x0)) ++x0, narrowed = true;
    if (y0 <= y1 && x0 <= x1 && !columnOpaque(x1)) --x1, narrowed = true;
    if (!narrowed) break;
  }
  if (x0 > x1 || y0 > y1) return {};
  for (int y = y0; y <= y1; ++y)  // the inside too: a see-through spot in it would be copied over
    if (!rowOpaque(y)) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
}  // namespace

ArtTextures::ArtTextures(SDL_Renderer* renderer, const ArtSource& art, TTF_Font* emojiFont)
    : renderer_(renderer), art_(art), emojiFont_(emojiFont) {}

// Must run while the renderer still exists, since destroying an SDL renderer frees its textures
// too. Only widgets have a core.
ArtTextures::~ArtTextures() {
  for (auto& [k, e] : pictures_) SDL_DestroyTexture(e.texture);
  for (auto& [k, e] : widgets_) {
    SDL_DestroyTexture(e.texture);
    if (e.core) SDL_DestroyTexture(e.core);
  }
  for (auto& [k, e] : emoji_) SDL_DestroyTexture(e.texture);
}

// For 100.2 pixels: p is 101, base 64, step 8, and the result 104. Sizes below 8 become 8.
int ArtTextures::Step(float pixels) {
  // Steps of an eighth of the power of two below: at most 12.5% too large.
  const int p = std::max(8, static_cast<int>(std::ceil(pixels)));
  int base = 8;
  while (base * 2 <= p) base *= 2;
  const int step = std::max(1, base / 8);
  return (p + step - 1) / step * step;
}

// New entries must pass through here as well: left at lastUsed 0, they would look long unused to
// EndFrame.
SDL_Texture* ArtTextures::Use(Entry& e) {
  e.lastUsed = frame_;
  return e.texture;
}

SDL_Texture* ArtTextures::FromSvg(const std::string& svg, int width, int height, Color tint, Entry* withCore) {
  if (svg.empty()) return nullptr;
  // Reads the string in place without copying it, so svg must stay alive until the close below.
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* loaded = IMG_LoadSizedSVG_RW(rw, width, height);
  SDL_RWclose(rw);
  if (!loaded) return nullptr;
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!surface) return nullptr;
  if (!(tint == Color{1, 1, 1, 1})) {
    const Uint32 k[4] = {Channel(tint.b), Channel(tint.g), Channel(tint.r), Channel(tint.a)};  // B G R A in memory
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
      auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
      // x counts bytes, so x % 4 picks the channel. Adding 127 rounds to nearest: 201 times 128
      // gives 101, where plain division would give 100.
      for (int x = 0; x < surface->w * 4; ++x) row[x] = static_cast<Uint8>((row[x] * k[x % 4] + 127) / 255);
    }
    SDL_UnlockSurface(surface);
  }
  // After the tint, so the core carries it; a tint that is itself see-through leaves no opaque
  // pixel and therefore no core.
  if (withCore) {
    withCore->opaque = OpaqueCore(surface);
    withCore->core = CoreTexture(surface, withCore->opaque);
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  ++made_;
  SDL_FreeSurface(surface);
  if (texture) {
    // Set explicitly because a texture takes over its surface's blend mode, and CoreTexture may
    // have switched that to none.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  }
  return texture;
}

SDL_Texture* ArtTextures::CoreTexture(SDL_Surface* surface, PixelRect opaque) {
  if (opaque.w == 0) return nullptr;
  // Copying between two pixel formats costs SDL's software renderer several
  // times a plain copy.
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  // A renderer that draws to a plain surface has no window; the widget then simply has no core.
  if (!window) return nullptr;
  SDL_Surface* core = SDL_CreateRGBSurfaceWithFormat(0, opaque.w, opaque.h, 32, SDL_GetWindowPixelFormat(window));
  if (!core) return nullptr;
  SDL_Rect from{opaque.x, opaque.y, opaque.w, opaque.h};
  // Makes the blit a plain copy with format conversion, with no blending into the new surface.
  SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(surface, &from, core, nullptr);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, core);
  ++made_;
  SDL_FreeSurface(core);
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture;
}

SDL_Texture* ArtTextures::EmojiGlyph(char32_t codePoint) {
  auto found = emoji_.find(codePoint);
  if (found != emoji_.end()) return Use(found->second);
  SDL_Texture* texture = nullptr;
  if (emojiFont_ && TTF_GlyphIsProvided32(emojiFont_, codePoint)) {
    if (SDL_Surface* s = TTF_RenderGlyph32_Blended(emojiFont_, codePoint, SDL_Color{255, 255, 255, 255})) {
      texture = SDL_CreateTextureFromSurface(renderer_, s);
      ++made_;
      SDL_FreeSurface(s);
      if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
  }
  // A missing glyph is stored as null too, so the font is asked only once per code point.
  return Use(emoji_[codePoint] = Entry{texture});
}

// Doubles from 16 until it covers the size or reaches kLargest: 100 gives 128, 3000 gives 2048.
int ArtTextures::PowerStep(float pixels) {
  int p = 16;
  while (static_cast<float>(p) < pixels && p < kLargest) p *= 2;
  return p;
}

SDL_Texture* ArtTextures::Picture(const Sprite& sprite, float width, float height, Sizing sizing) {
  if (!sprite.valid()) return nullptr;
  // An emoji the font cannot draw falls through to the sprite's SVG.
  if (char32_t cp = art_.Emoji(sprite)) {
    if (SDL_Texture* glyph = EmojiGlyph(cp)) return glyph;
  }
  // Rasterised in the box's shape, its longer side on a step.
  const float longer = std::max(width, height);
  // Written as a negation so that a NaN is turned away along with zero and negative sizes.
  if (!(longer > 0)) return nullptr;
  const float side = static_cast<float>(sizing == Sizing::Fine ? Step(longer) : PowerStep(longer));
  // A 100 x 50 box at the fine step has side 104 and becomes 104 x 52. The lower bound of 1 keeps
  // a very thin box from rounding to nothing.
  const int w = std::max(1, static_cast<int>(std::lround(side * width / longer)));
  const int h = std::max(1, static_cast<int>(std::lround(side * height / longer)));
  auto key = std::make_tuple(sprite.list, sprite.index, w, h);
  auto found = pictures_.find(key);
  if (found != pictures_.end()) return Use(found->second);
  return Use(pictures_[key] = Entry{FromSvg(art_.Svg(sprite), w, h)});
}

ArtTextures::Box ArtTextures::Widget(WidgetArt kind, int width, int height, int radius, Color tint) {
  if (width <= 0 || height <= 0) return {};
  // Tints that round to the same 8-bit channels share one texture; opaque (1, 0.5, 0) packs to
  // 0xFF8000FF.
  const Uint32 packed = Channel(tint.r) << 24 | Channel(tint.g) << 16 | Channel(tint.b) << 8 | Channel(tint.a);
  auto key = std::make_tuple(static_cast<int>(kind), width, height, radius, packed);
  auto found = widgets_.find(key);
  if (found == widgets_.end()) {
    Entry made;
    made.texture = FromSvg(art_.WidgetSvg(kind, width, height, radius), width, height, tint, &made);
    found = widgets_.emplace(key, made).first;
  }
  return {Use(found->second), found->second.opaque, found->second.core};
}

void ArtTextures::EndFrame() {
  ++frame_;
  auto sweep = [this](auto& cache) {
    for (auto it = cache.begin(); it != cache.end();) {
      // An entry last used in frame 10 survives frame 310 and is freed when the count reaches 311.
      if (frame_ - it->second.lastUsed > kKeepFrames) {
        SDL_DestroyTexture(it->second.texture);
        if (it->second.core) SDL_DestroyTexture(it->second.core);
        it = cache.erase(it);
      } else {
        ++it;
      }
    }
  };
  // Emoji are left out: their glyphs stay until the destructor.
  sweep(pictures_);
  sweep(widgets_);
}

}  // namespace qf
