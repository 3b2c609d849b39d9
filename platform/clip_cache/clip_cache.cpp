#include "platform/clip_cache/clip_cache.h"

#include <unistd.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace qf {

namespace {

// The layout of an entry: this header, then the samples as 32-bit floats.
struct Header {
  char magic[8];
  std::uint64_t key;
  std::uint32_t sampleRate;
  std::uint32_t reserved;
  std::uint64_t count;
  std::uint64_t checksum;  // of the samples' bytes
};
std::uint64_t KeyOf(const std::string& recipe) { return XXH3_64bits(recipe.data(), recipe.size()); }
constexpr char kMagic[8] = {'Q', 'F', 'C', 'L', 'I', 'P', '1', '\n'};
// No clip of the game is near this long; a header that says more is damaged.
constexpr std::uint64_t kMostSamples = std::uint64_t{1} << 28;

}  // namespace

std::optional<std::filesystem::path> ClipCache::DefaultFolder() {
  // A relative XDG_CACHE_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "quickfive" / "clips";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / "quickfive" / "clips";
  return std::nullopt;
}

std::filesystem::path ClipCache::EntryPath(const std::string& recipe) const {
  const std::uint64_t key = KeyOf(recipe);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.pcm", static_cast<unsigned long long>(key));
  return folder_ / name;
}

std::shared_ptr<const PcmData> ClipCache::Load(const std::string& recipe) const {
  const std::uint64_t key = KeyOf(recipe);
  std::ifstream in(EntryPath(recipe), std::ios::binary);
  Header h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return nullptr;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.key != key || h.count > kMostSamples || h.sampleRate == 0)
    return nullptr;
  auto pcm = std::make_shared<PcmData>();
  pcm->sampleRate = static_cast<int>(h.sampleRate);
  pcm->samples.resize(h.count);
  const auto bytes = static_cast<std::streamsize>(h.count * sizeof(float));
  if (!in.read(reinterpret_cast<char*>(pcm->samples.data()), bytes)) return nullptr;
  if (in.peek() != std::ifstream::traits_type::eof()) return nullptr;  // longer than it says
  if (XXH3_64bits(pcm->samples.data(), static_cast<std::size_t>(bytes)) != h.checksum) return nullptr;
  return pcm;
}

bool ClipCache::Store(const std::string& recipe, const PcmData& pcm) const {
  const std::uint64_t key = KeyOf(recipe);
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return false;
  const std::filesystem::path path = EntryPath(recipe);
  // Beside the entry under a name of this process's own, so a reader never sees half of it.
  std::filesystem::path part = path;
  part += ".part" + std::to_string(getpid());
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.key = key;
  h.sampleRate = static_cast<std::uint32_t>(pcm.sampleRate);
  h.count = pcm.samples.size();
  const std::size_t bytes = pcm.samples.size() * sizeof(float);
  h.checksum = XXH3_64bits(pcm.samples.data(), bytes);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(pcm.samples.data()), static_cast<std::streamsize>(bytes));
    out.close();
    if (!out) {
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  std::filesystem::rename(part, path, ec);
  if (!ec) return true;
  std::filesystem::remove(part, ec);
  return false;
}

}  // namespace qf
