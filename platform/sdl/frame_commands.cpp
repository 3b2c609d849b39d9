/*
 * Records a frame's drawing as a list of commands, compares it with the list drawn last, and
 * replays it on an SDL renderer. The recording calls only append to one list; nothing reaches the
 * renderer until Run, which then keeps that list as the one the next recording is measured
 * against. ChangedArea therefore has to be asked before Run, while both lists still stand.
 * Textures are held as bare pointers, so one that is recorded must live until Run has drawn it.
 */
#include "platform/sdl/frame_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qf {

namespace {
// Comparing bytes works because these structs are plain fields without padding. At worst 0.0 and
// -0.0 count as different, which costs a redraw and never hides a change.
bool Same(const SDL_Color& a, const SDL_Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_FRect& a, const SDL_FRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_Rect& a, const SDL_Rect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const SDL_Vertex& a, const SDL_Vertex& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && Same(a.color, b.color) &&
         a.tex_coord.x == b.tex_coord.x && a.tex_coord.y == b.tex_coord.y;
}
}  // namespace

bool FrameCommands::Command::operator==(const Command& o) const {
  // Textures are compared by pointer, not by their pixels. The source rectangle counts only for
  // partial copies, since Run passes null for a whole one.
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
  // The source rectangle is copied here, so the caller's own may go away before Run.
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

SDL_FRect FrameCommands::Command::Bounds() const {
  switch (kind) {
    case Kind::Clear:
      // Large enough to cover any canvas, yet still within int range once Outer rounds it.
      return {-1e6f, -1e6f, 2e6f, 2e6f};
    case Kind::Triangles: {
      if (vertices.empty()) return {};
      float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
      for (const SDL_Vertex& v : vertices) {
        x0 = std::min(x0, v.position.x);
        x1 = std::max(x1, v.position.x);
        y0 = std::min(y0, v.position.y);
        y1 = std::max(y1, v.position.y);
      }
      return {x0, y0, x1 - x0, y1 - y0};
    }
    default:
      return dst;
  }
}

namespace {
// A pixel more on each side: drawing rounds, and linear scaling reaches a neighbour.
SDL_Rect Outer(const SDL_FRect& b) {
  // With x = 10.2 and w = 5.5, left is 9 and the right edge is ceil(15.7) + 1 = 17, so the width
  // is 8.
  const int left = static_cast<int>(std::floor(b.x)) - 1, top = static_cast<int>(std::floor(b.y)) - 1;
  return {left, top, static_cast<int>(std::ceil(b.x + b.w)) + 1 - left,
          static_cast<int>(std::ceil(b.y + b.h)) + 1 - top};
}
}  // namespace

SDL_Rect FrameCommands::ChangedArea() const {
  // If the last Run drew A B C D and the recording holds A X D, head and tail are both 1, leaving
  // X against B C. Tail stops at shorter - head so that no command is counted in both the
  // beginning and the end.
  std::size_t head = 0, tail = 0;
  const std::size_t shorter = std::min(recording_.size(), ran_.size());
  while (head < shorter && recording_[head] == ran_[head]) ++head;
  while (tail < shorter - head && recording_[recording_.size() - 1 - tail] == ran_[ran_.size() - 1 - tail]) ++tail;
  // The limits start inside out, so the first box added replaces them all.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  auto add = [&](const std::vector<Command>& list) {
    for (std::size_t i = head; i + tail < list.size(); ++i) {
      const SDL_FRect b = list[i].Bounds();
      x0 = std::min(x0, b.x);
      y0 = std::min(y0, b.y);
      x1 = std::max(x1, b.x + b.w);
      y1 = std::max(y1, b.y + b.h);
    }
  };
  // Both lists count: new commands need drawing, and the places of those gone or moved need
  // painting over.
  add(recording_);
  add(ran_);
  // Limits still inside out mean that nothing differed. Returning here keeps Outer from padding
  // that into a real area.
  if (x1 < x0 || y1 < y0) return {};
  return Outer({x0, y0, x1 - x0, y1 - y0});
}

bool FrameCommands::Command::ClipExact(float scaleX, float scaleY) const {
  if (kind == Kind::Triangles) return false;
  if (kind != Kind::Copy) return true;
  int w = src.w, h = src.h;
  // A whole copy was recorded with an empty source rectangle, so its size comes from the texture.
  if (whole) SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  // Exact means one texture pixel to one target pixel: a source 100 wide drawn 50 wide at scale 2
  // passes, at scale 1 it does not.
  return std::fabs(dst.w * scaleX - static_cast<float>(w)) < 0.5f &&
         std::fabs(dst.h * scaleY - static_cast<float>(h)) < 0.5f;
}

void FrameCommands::Run(SDL_Renderer* renderer, const SDL_Rect* clip) {
  // A clear takes no clip. One the last Run made at the same place is on the screen still (what the
  // clip keeps holds it); with any other, all of the frame is drawn.
  for (std::size_t i = 0; i < recording_.size(); ++i)
    if (recording_[i].kind == Command::Kind::Clear && !(i < ran_.size() && recording_[i] == ran_[i])) clip = nullptr;
  SDL_Rect area = clip ? *clip : SDL_Rect{};
  float scaleX = 1, scaleY = 1;
  SDL_RenderGetScale(renderer, &scaleX, &scaleY);
  // One flag per recorded command, at the same index. Without a clip all stay false, so the
  // switches around the draws below do nothing.
  std::vector<bool> unclipped(recording_.size(), false);
  if (clip) {
    // SDL's software triangles and scaled copies come out a little
    // different when clipped: one that reaches into the area is drawn
    // whole, unclipped, so the area grows to take it in.
    for (bool grown = true; grown;) {
      // Growing the area can make it touch a command passed over earlier, even one before it in
      // the list, so the passes repeat until one adds nothing. Each command is taken in at most
      // once, which ends the loop.
      grown = false;
      for (std::size_t i = 0; i < recording_.size(); ++i) {
        const Command& c = recording_[i];
        if (unclipped[i] || c.ClipExact(scaleX, scaleY)) continue;
        const SDL_Rect b = Outer(c.Bounds());
        SDL_Rect both;
        if (!SDL_IntersectRect(&b, &area, &both)) continue;
        SDL_UnionRect(&b, &area, &area);
        unclipped[i] = grown = true;
      }
    }
    // Set only now, because the area must have its final size before anything is drawn.
    SDL_RenderSetClipRect(renderer, &area);
  }
  for (std::size_t i = 0; i < recording_.size(); ++i) {
    const Command& c = recording_[i];
    if (clip) {  // what lies wholly outside the area is left as it is
      const SDL_Rect b = Outer(c.Bounds());
      SDL_Rect both;
      if (!SDL_IntersectRect(&b, &area, &both)) continue;
    }
    switch (c.kind) {
      case Command::Kind::Clear:
        // SDL_RenderClear ignores the clip rectangle, so it would also wipe what lies outside the
        // area, which is not drawn again.
        if (clip) break;  // the last Run's, kept
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderClear(renderer);
        break;
      case Command::Kind::Copy:
        SDL_SetTextureBlendMode(c.texture, c.blend);
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        // Lifted for this one draw, then put back for the commands after it. Its box is already
        // part of the area.
        if (unclipped[i]) SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderCopyF(renderer, c.texture, c.whole ? nullptr : &c.src, &c.dst);
        if (unclipped[i]) SDL_RenderSetClipRect(renderer, &area);
        break;
      case Command::Kind::Triangles:
        SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
        // Colour and alpha mods stay on a texture between calls, so a tint left by an earlier Copy
        // of the same texture is undone here.
        SDL_SetTextureColorMod(c.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(c.texture, 255);
        if (unclipped[i]) SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderGeometry(renderer, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()), nullptr, 0);
        if (unclipped[i]) SDL_RenderSetClipRect(renderer, &area);
        break;
      case Command::Kind::Fill:
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderFillRectF(renderer, &c.dst);
        break;
    }
  }
  if (clip) SDL_RenderSetClipRect(renderer, nullptr);
  // Swapping before clearing keeps this frame's list for the next comparison; only the older one
  // is emptied.
  ran_.swap(recording_);
  recording_.clear();
}

}  // namespace qf
