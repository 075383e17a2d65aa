// The configuration file: which keys panex knows, their types, and the
// headless size that new panes get.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panex {

struct Config {
  uint16_t cols = 120;
  uint16_t rows = 40;
};

struct LoadedConfig {
  Config config;
  std::vector<std::string> problems;  // one sentence each; empty when usable
};

// Reads the file at `path`. A missing file gives the defaults unless
// `must_exist`; unknown keys and wrong types are problems.
LoadedConfig load_config(const std::string& path, bool must_exist);

// The same for a text already read (tests, and the reader above).
LoadedConfig parse_config(const std::string& text, const std::string& path);

}  // namespace panex
