#pragma once
// A frame's drawing as a list of the renderer calls it takes, recorded first
// and run afterwards, so that a frame that would draw exactly what the last
// one drew need not draw it again.
#include <SDL.h>

#include <vector>

namespace qf {

class FrameCommands {
 public:
  void Clear(SDL_Color color);
  // `src` null: the whole texture.
  void Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint, SDL_BlendMode blend);
  void Triangles(SDL_Texture* texture, std::vector<SDL_Vertex> vertices);
  void Fill(SDL_FRect rect, SDL_Color color);

  // Whether what was recorded since the last Run is what that Run drew.
  bool SameAsLastRun() const { return recording_ == ran_; }
  // The area (canvas pixels, whole) outside which the recording draws what
  // the last Run drew: around the commands between the two lists' common
  // beginning and common end. Empty when the two are the same.
  SDL_Rect ChangedArea() const;
  // Draws what was recorded, only inside `clip` when it is given (and every
  // clear recorded is the last Run's, at the same place), and starts a new
  // recording. `clip` is for a target that keeps what the last Run drew.
  void Run(SDL_Renderer* renderer, const SDL_Rect* clip = nullptr);
  // Starts a new recording without drawing; the last Run stays the one compared with.
  void Drop() { recording_.clear(); }

 private:
  struct Command {
    enum class Kind { Clear, Copy, Triangles, Fill } kind;
    SDL_Texture* texture = nullptr;
    bool whole = true;
    SDL_Rect src{};
    SDL_FRect dst{};
    SDL_Color color{};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    bool operator==(const Command& o) const;
    SDL_FRect Bounds() const;  // what it may draw on; a clear: everything
    // Whether clipping it gives the pixels it gives unclipped (not so for
    // SDL's software triangles and scaled copies).
    bool ClipExact(float scaleX, float scaleY) const;
  };
  std::vector<Command> recording_, ran_;
};

}  // namespace qf
