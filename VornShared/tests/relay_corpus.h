// The relay corpus shared with the service's tests: fixed messages,
// envelopes and signatures written by another implementation.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "base/json/encode.h"
#include "base/json/read.h"
#include "test_paths.h"
#include "vornshared/relay/envelope.h"
#include "vornshared/relay/relay_json.h"

// An envelope as the relay's JSON writer writes it, and read back from such bytes.
inline std::string envelopeJson(const VornShared::Envelope& envelope) {
  return VornShared::RelayJSON::written(json::encode(envelope));
}
inline std::expected<VornShared::Envelope, VornShared::DecodeError> readEnvelope(std::string_view bytes) {
  auto parsed = json::parse(bytes, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(VornShared::DecodeError{"", std::move(parsed.error())});
  return VornShared::Envelope::fromValue(*parsed);
}

inline nlohmann::json relayCorpus(const std::string& name) {
  std::ifstream file(std::string(test_paths::source_dir()) + "/common/tests/fixtures/relay/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}
