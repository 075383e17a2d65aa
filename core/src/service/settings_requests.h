// The person's choices as `settings.get` and `settings.set` show them
// (`Chosen`), and the checked change that `settings.set` makes
// (`SettingsInput::apply`, declared with its record). Nothing is kept in
// memory: every call reads settings.json afresh.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace service
