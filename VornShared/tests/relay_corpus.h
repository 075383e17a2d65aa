// The relay corpus shared with the service's tests: fixed messages,
// envelopes and signatures written by another implementation.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

inline nlohmann::json relayCorpus(const std::string& name) {
  std::ifstream file(std::string(VORN_SOURCE_DIR) + "/common/tests/fixtures/relay/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}
