#pragma once
// A settings file as the operator wrote it: `name = value` lines, each with the
// line it stands on, so that what is wrong in it can be shown where it is.
#include <string>
#include <vector>

namespace qf::server {

struct FileSetting {
  std::string name;
  std::string value;  // without the quotes around it, if any
  int line = 0;
};

struct SettingsFile {
  std::vector<FileSetting> settings;  // in the file's order, each name once
  std::string error;                  // "FILE:LINE: why", or empty when the file was read
};

// Blank lines and lines beginning with # or ; are skipped. A line that is not
// `name = value`, or a name given a second time, is an error: a later line
// would otherwise win over an earlier one without a word.
SettingsFile ReadSettingsFile(const std::string& path);

}  // namespace qf::server
