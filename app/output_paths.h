#pragma once
// The files quickfive writes (the trace, a screenshot) must not be the files
// it reads: truncating the profile or the script loses them.
#include <filesystem>
#include <string>
#include <vector>

namespace qf {

struct NamedPath {
  std::string what;  // "--trace", "the profile database", ...
  std::filesystem::path path;
};

// Empty when no output is one of the inputs or another output (also through a
// link, or the same file under two names); else one sentence naming both.
std::string OutputClash(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs);

// The profile database and the files sqlite keeps beside it while it writes.
std::vector<NamedPath> ProfileFiles(const std::filesystem::path& profile);

}  // namespace qf
