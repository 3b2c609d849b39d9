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
  for (const NamedPath& out : outputs)
    for (const NamedPath& in : inputs)
      if (SameFile(out.path, in.path))
        return out.what + " \"" + out.path.string() + "\" is " + in.what + " \"" + in.path.string() +
               "\"; writing it would destroy it";
  return {};
}

}  // namespace qf
