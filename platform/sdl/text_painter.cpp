/*
 * Turns lines of text into white textures and answers questions about their size and glyphs.
 * Render, Width, LineSkip and MissingGlyphs get their fonts through one cache, keyed by size and
 * weight. Rendered lines have a cache of their own, which EndFrame ages, so it should be called
 * once per frame.
 */
#include "platform/sdl/text_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/utf8.h"

namespace qf {

namespace {
// About two seconds at 60 frames a second. A line last used in frame 10 survives until the counter
// reaches 131.
constexpr long kKeepFrames = 120;
constexpr int kProbeSize = 20;  // any size: which glyphs a font has does not depend on it
}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, FontFiles files) : renderer_(renderer), files_(std::move(files)) {}

TextPainter::~TextPainter() {
  // Destroying a renderer frees its textures too, so this object has to go before its renderer
  // does.
  for (auto& [k, e] : lines_) SDL_DestroyTexture(e.line.texture);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
}

TTF_Font* TextPainter::Font(int pixels, bool bold) {
  auto key = std::make_pair(pixels, bold);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  TTF_Font* font = TTF_OpenFont((bold ? files_.bold : files_.regular).c_str(), pixels);
  if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  // A failed open is stored as null too, so a missing font file is not tried again on each call.
  return fonts_[key] = font;
}

bool TextPainter::hasFont() const {
  SDL_RWops* rw = SDL_RWFromFile(files_.regular.c_str(), "rb");
  if (!rw) return false;
  SDL_RWclose(rw);
  return true;
}

TextPainter::Line TextPainter::Render(const std::string& text, int pixels, bool bold) {
  if (text.empty() || pixels <= 0) return {};
  auto key = std::make_tuple(text, pixels, bold);
  auto found = lines_.find(key);
  if (found != lines_.end()) {
    // Marks the line as in use, which keeps EndFrame from dropping it.
    found->second.lastUsed = frame_;
    return found->second.line;
  }
  Line line;
  if (TTF_Font* font = Font(pixels, bold)) {
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255})) {
      line.texture = SDL_CreateTextureFromSurface(renderer_, s);
      ++made_;
      line.width = s->w;
      line.height = s->h;
      SDL_FreeSurface(s);
      if (line.texture) SDL_SetTextureScaleMode(line.texture, SDL_ScaleModeLinear);
    }
  }
  // Failures are kept as well: a line without a texture is not attempted again while it stays in
  // use.
  lines_[key] = Entry{line, frame_};
  return line;
}

int TextPainter::Width(const std::string& text, int pixels, bool bold) {
  int w = 0, h = 0;
  TTF_Font* font = text.empty() || pixels <= 0 ? nullptr : Font(pixels, bold);
  if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

int TextPainter::LineSkip(int pixels, bool bold) {
  TTF_Font* font = pixels <= 0 ? nullptr : Font(pixels, bold);
  // Without a font the pixel size stands in, so lines still get spacing.
  return font ? TTF_FontLineSkip(font) : pixels;
}

std::vector<char32_t> TextPainter::MissingGlyphs(std::string_view text, bool bold) {
  std::vector<char32_t> missing;
  TTF_Font* font = Font(kProbeSize, bold);
  // An empty result can therefore also mean that the font did not open.
  if (!font) return missing;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = utf8::CharacterLength(text, at);
    const char32_t c = utf8::Decode(text.substr(at, n));
    // The step is in bytes, so CharacterLength must return at least 1 for the loop to end. A
    // character missing twice is listed twice.
    at += n;
    if (c == U'\n' || c == U'\r') continue;  // laid out, never drawn
    if (!TTF_GlyphIsProvided32(font, c)) missing.push_back(c);
  }
  return missing;
}

void TextPainter::EndFrame() {
  ++frame_;
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      SDL_DestroyTexture(it->second.line.texture);
      it = lines_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qf
