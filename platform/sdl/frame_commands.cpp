#include "platform/sdl/frame_commands.h"

#include <cstring>

namespace qf {

namespace {
bool Same(const SDL_Color& a, const SDL_Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_FRect& a, const SDL_FRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_Rect& a, const SDL_Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_Vertex& a, const SDL_Vertex& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && Same(a.color, b.color) &&
         a.tex_coord.x == b.tex_coord.x && a.tex_coord.y == b.tex_coord.y;
}
}  // namespace

bool FrameCommands::Command::operator==(const Command& o) const {
  if (kind != o.kind || texture != o.texture || whole != o.whole || blend != o.blend || !Same(color, o.color) ||
      !Same(dst, o.dst) || (!whole && !Same(src, o.src)) || vertices.size() != o.vertices.size())
    return false;
  for (std::size_t i = 0; i < vertices.size(); ++i)
    if (!Same(vertices[i], o.vertices[i])) return false;
  return true;
}

void FrameCommands::Clear(SDL_Color color) {
  recording_.push_back({.kind = Command::Kind::Clear, .color = color, .blend = SDL_BLENDMODE_NONE});
}

void FrameCommands::Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint,
                         SDL_BlendMode blend) {
  recording_.push_back({.kind = Command::Kind::Copy,
                        .texture = texture,
                        .whole = src == nullptr,
                        .src = src ? *src : SDL_Rect{},
                        .dst = dst,
                        .color = tint,
                        .blend = blend});
}

void FrameCommands::Triangles(SDL_Texture* texture, std::vector<SDL_Vertex> vertices) {
  recording_.push_back({.kind = Command::Kind::Triangles,
                        .texture = texture,
                        .color = {255, 255, 255, 255},
                        .vertices = std::move(vertices)});
}

void FrameCommands::Fill(SDL_FRect rect, SDL_Color color) {
  recording_.push_back({.kind = Command::Kind::Fill, .dst = rect, .color = color});
}

bool FrameCommands::SameAsLastRun() const { return recording_ == ran_; }

void FrameCommands::Run(SDL_Renderer* renderer) {
  for (const Command& c : recording_) {
    switch (c.kind) {
      case Command::Kind::Clear:
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderClear(renderer);
        break;
      case Command::Kind::Copy:
        SDL_SetTextureBlendMode(c.texture, c.blend);
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        SDL_RenderCopyF(renderer, c.texture, c.whole ? nullptr : &c.src, &c.dst);
        break;
      case Command::Kind::Triangles:
        SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(c.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(c.texture, 255);
        SDL_RenderGeometry(renderer, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()), nullptr, 0);
        break;
      case Command::Kind::Fill:
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderFillRectF(renderer, &c.dst);
        break;
    }
  }
  ran_.swap(recording_);
  recording_.clear();
}

}  // namespace qf
