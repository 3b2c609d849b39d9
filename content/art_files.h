#pragma once
// The game's pictures as SVG files in one folder (content/art/ in the source
// tree, art/ next to the program in a build, share/quickfive/art when
// installed), and the 80 emoji of the catalogue.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/art_source.h"

namespace qf {

class ArtFiles final : public ArtSource {
 public:
  explicit ArtFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The art folder for a program in `programDir`: art/ beside it, else the
  // installed ../share/quickfive/art; none when neither holds the art.
  static std::optional<std::filesystem::path> Find(const std::filesystem::path& programDir);

  // The file an entry is drawn from (without the folder), or empty.
  static std::string FileName(const Sprite& sprite);

  std::string Svg(const Sprite& sprite) const override;
  char32_t Emoji(const Sprite& sprite) const override;
  std::string WidgetSvg(WidgetArt kind, int width, int height, int radius) const override;

 private:
  const std::string& Read(const std::string& fileName) const;  // empty when it cannot be read
  std::filesystem::path folder_;
  mutable std::map<std::string, std::string> texts_;
};

// Fills the {NAME} fields of an SVG template.
std::string FillTemplate(std::string text, const std::map<std::string, std::string>& fields);

}  // namespace qf
