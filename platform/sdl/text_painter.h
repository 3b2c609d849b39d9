#pragma once
// Text as textures, through SDL2_ttf. Fonts are opened per pixel size, and
// rendered lines are kept while they are drawn.
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace qf {

struct FontFiles {
  std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
};

class TextPainter {
 public:
  TextPainter(SDL_Renderer* renderer, FontFiles files);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  struct Line {
    SDL_Texture* texture = nullptr;  // white: tint it to colour
    int width = 0, height = 0;
  };
  // One line of UTF-8 text at `pixels` size; no texture for empty text or a missing font.
  Line Render(const std::string& text, int pixels, bool bold);
  // The width one line of text takes, and the distance from one line to the next, in pixels.
  int Width(const std::string& text, int pixels, bool bold);
  int LineSkip(int pixels, bool bold);
  // The characters of `text` that the font has no glyph for (line breaks aside):
  // what would be drawn as a box.
  std::vector<char32_t> MissingGlyphs(std::string_view text, bool bold);
  bool hasFont() const;
  void EndFrame();
  // Textures made so far: a frame that made one draws something new.
  long made() const { return made_; }

 private:
  TTF_Font* Font(int pixels, bool bold);
  struct Entry {
    Line line;
    long lastUsed = 0;
  };
  SDL_Renderer* renderer_;
  FontFiles files_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, bool>, Entry> lines_;
  long frame_ = 0;
  long made_ = 0;
};

}  // namespace qf
