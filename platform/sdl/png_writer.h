#pragma once
// Screenshots: the frame drawn so far (before it is presented) as a PNG file.
#include <filesystem>
#include <string>

struct SDL_Renderer;

namespace qf {

// Writes what `renderer` holds; an empty string on success, else what went wrong.
std::string WritePng(SDL_Renderer* renderer, const std::filesystem::path& file);

}  // namespace qf
