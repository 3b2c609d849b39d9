/*
 * Finds out whether a file to be written is also one to be read, or another output, so that the
 * clash can be reported before anything is truncated. OutputClash compares the paths pair by pair
 * through SameFile, and ProfileFiles supplies the profile's share of the inputs.
 */
#include "app/output_paths.h"

#include <system_error>

namespace qf {

namespace fs = std::filesystem;

namespace {

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;  // both exist: links and hard links too
  // Neither may exist yet: compare the resolved names.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && ca == cb;
}

}  // namespace

std::string OutputClash(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs) {
  for (auto out = outputs.begin(); out != outputs.end(); ++out) {
    for (const NamedPath& in : inputs)
      if (SameFile(out->path, in.path))
        return out->what + " \"" + out->path.string() + "\" is " + in.what + " \"" + in.path.string() +
               "\"; writing it would destroy it";
    // Stops at the current output, so each pair is compared once and no output meets itself.
    for (auto other = outputs.begin(); other != out; ++other)
      if (SameFile(out->path, other->path))
        return out->what + " \"" + out->path.string() + "\" is the file of " + other->what + " \"" +
               other->path.string() + "\"; one would overwrite the other";
  }
  return {};
}

std::vector<NamedPath> ProfileFiles(const fs::path& profile) {
  std::vector<NamedPath> files{{"the profile database", profile}};
  // suffix + 1 skips the hyphen: for p.sqlite, "-wal" is described as the wal file and gives the
  // path p.sqlite-wal.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    files.push_back(
        {std::string("the profile database's ") + (suffix + 1) + " file", fs::path(profile).concat(suffix)});
  return files;
}

}  // namespace qf
