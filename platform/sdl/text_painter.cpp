#include "platform/sdl/text_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace qf {

namespace {
constexpr long kKeepFrames = 120;
}

TextPainter::TextPainter(SDL_Renderer* renderer, FontFiles files) : renderer_(renderer), files_(std::move(files)) {}

TextPainter::~TextPainter() {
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
  lines_[key] = Entry{line, frame_};
  return line;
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
