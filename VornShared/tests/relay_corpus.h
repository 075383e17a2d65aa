// The relay corpus shared with the service's tests: fixed messages,
// envelopes and signatures written by another implementation.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "test_paths.h"

inline nlohmann::json relayCorpus(const std::string& name) {
  std::ifstream file(std::string(test_paths::source_dir()) + "/common/tests/fixtures/relay/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}
