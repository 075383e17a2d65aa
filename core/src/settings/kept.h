// The settings of one file as last read, read again only when the file's
// identity (device, inode, size, change and modification times) moved since
// the last look, or it changed within the last second: a look at a file
// left alone costs one stat, for a reader that looks every second (the pane
// watcher). A file that can't be looked at gives every default, as
// `Settings::load` does. One thread's.
//
//   settings::Kept kept;                 // the settings file of this profile
//   const settings::Settings& now = kept.now();
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "settings/settings.h"

namespace settings {

class Kept {
 public:
  explicit Kept(std::filesystem::path at);
  Kept();
  const Settings& now();

 private:
  struct Stamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t changed_ns = 0, modified_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::filesystem::path at_;
  std::optional<Stamp> stamp_;  // none: no file to look at
  bool read_ = false;
  Settings settings_;
};

}  // namespace settings
