#pragma once
// Textures of the game's pictures, rasterised from their SVG at the pixel size
// they are drawn at, and of emoji from the colour emoji font. Sizes are rounded
// up to steps, so a picture that grows or shrinks (an animation) is rasterised
// a few times, not every frame; textures unused for a while are freed.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "platform/art_source.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace qf {

class ArtTextures {
 public:
  ArtTextures(SDL_Renderer* renderer, const ArtSource& art, TTF_Font* emojiFont);
  ~ArtTextures();
  ArtTextures(const ArtTextures&) = delete;
  ArtTextures& operator=(const ArtTextures&) = delete;

  // Fine: sizes in steps of an eighth, for the canvas. Coarse: powers of two,
  // for scene images, whose drawn size changes with every move of theirs or
  // of the camera.
  enum class Sizing { Fine, Coarse };
  // The picture for a box of about `width` x `height` pixels; null when it has none.
  SDL_Texture* Picture(const Sprite& sprite, float width, float height, Sizing sizing = Sizing::Fine);
  // A widget's background, made once per size and look, with its tint already
  // in its pixels (SDL's software blits are much quicker without a colour or
  // alpha to apply), and the rectangle of it that is wholly opaque, which can
  // be copied rather than blended.
  struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  struct Box {
    SDL_Texture* texture = nullptr;
    PixelRect opaque;             // in the texture's pixels; empty when there is none
    SDL_Texture* core = nullptr;  // that rectangle, in the pixels of what it is drawn on
  };
  Box Widget(WidgetArt kind, int width, int height, int radius, Color tint);
  // Frees what was not drawn in the last few seconds of frames.
  void EndFrame();
  // Textures made so far: a frame that made one draws something new.
  long made() const { return made_; }

  // The size step a picture of `pixels` is rasterised at.
  static int Step(float pixels);
  static int PowerStep(float pixels);

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    long lastUsed = 0;
    PixelRect opaque;
    SDL_Texture* core = nullptr;
  };
  SDL_Texture* FromSvg(const std::string& svg, int width, int height, Color tint = {1, 1, 1, 1},
                       Entry* withCore = nullptr);
  SDL_Texture* EmojiGlyph(char32_t codePoint);
  SDL_Texture* CoreTexture(SDL_Surface* surface, PixelRect opaque);
  SDL_Texture* Use(Entry& e);

  SDL_Renderer* renderer_;
  const ArtSource& art_;
  TTF_Font* emojiFont_;
  std::map<std::tuple<std::string, int, int, int>, Entry> pictures_;        // list, index, w, h
  std::map<std::tuple<int, int, int, int, std::uint32_t>, Entry> widgets_;  // kind, w, h, radius, tint
  std::map<char32_t, Entry> emoji_;
  long frame_ = 0;
  long made_ = 0;
};

}  // namespace qf
