// "settings.get" and "settings.set": the person's choices as they show them
// (`Chosen`), and the checked change that `settings.set` makes
// (`SettingsInput::apply`, declared with its record). Nothing is kept in
// memory: every call reads settings.json afresh.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "base/json/decode.h"
#include "failure/failure.h"
#include "service/method.h"
#include "settings/talk_level.h"

namespace service {

struct Chosen {
  std::optional<uint64_t> threshold_secs;  // none: never alert
  bool never_send_to_model = false;
  // The key is stored but never read back, so it never shows as set.
  bool provider_key_set = false;
  std::string model;  // the stored one, else the default model
  bool model_is_default = true;
  bool configured = false;  // settings.json exists
  bool suggest_next_steps = false;
  bool agents_talk = true;
  settings::TalkLevel talk_level = settings::TalkLevel::questions_freely;
  uint32_t talk_turns = 0;
  uint32_t talk_rate = 0;
  bool start_without_asking = false;
  bool keep_agent_ready = true;
  bool explain = false;

  static Chosen current();
};

// Every field, and `models`: all the names the person may pick, in order.
void to_json(nlohmann::json& j, const Chosen& chosen);

// `threshold_secs` tells three states apart: absent (refused by
// settings.set), null (never alert) and a number.
struct SettingsInput {
  std::optional<std::optional<uint64_t>> threshold_secs;
  bool never_send_to_model = false;
  std::optional<std::string> provider_key;
  std::optional<std::string> model;
  std::optional<bool> suggest_next_steps;
  std::optional<bool> agents_talk;
  std::optional<settings::TalkLevel> talk_level;
  std::optional<uint32_t> talk_turns;
  std::optional<uint32_t> talk_rate;
  std::optional<bool> start_without_asking;
  std::optional<bool> keep_agent_ready;
  std::optional<bool> explain;

  // Checks the input and writes settings.json, then the provider key.
  std::expected<void, Failure> apply() const;
};
inline auto json_record(const SettingsInput*) {
  using S = SettingsInput;
  return json::record("SettingsInput", json::field("threshold_secs", &S::threshold_secs),
                      json::field("never_send_to_model", &S::never_send_to_model),
                      json::field("provider_key", &S::provider_key), json::field("model", &S::model),
                      json::field("suggest_next_steps", &S::suggest_next_steps),
                      json::field("agents_talk", &S::agents_talk), json::field("talk_level", &S::talk_level),
                      json::field("talk_turns", &S::talk_turns), json::field("talk_rate", &S::talk_rate),
                      json::field("start_without_asking", &S::start_without_asking),
                      json::field("keep_agent_ready", &S::keep_agent_ready), json::field("explain", &S::explain));
}

// The family's rows of the method table.
std::span<const Method> settings_methods();

}  // namespace service
