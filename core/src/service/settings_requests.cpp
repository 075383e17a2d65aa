/*
 * Shows the stored choices to the app and applies a checked change to them. Reading loads the
 * settings afresh and fills in the default model where none is stored. Writing checks the
 * threshold and the model before it touches anything, then updates the settings in one step, and
 * stores the provider key last.
 */
#include "service/settings_requests.h"

#include <algorithm>

#include "json/decode.h"
#include "service/params.h"
#include "settings.h"
#include "utf8.h"

namespace service {
namespace {

std::unexpected<Failure> fail(std::string code, std::string message) {
  return std::unexpected(Failure{std::move(code), std::move(message)});
}

bool known_model(std::string_view name) { return std::find(kModels.begin(), kModels.end(), name) != kModels.end(); }

}  // namespace

// `provider_key_set` isn't filled in here and keeps its default, false. `model_is_default` tells
// whether a name is stored, so storing the first model's own name still makes it false.
Chosen Chosen::current() {
  auto s = settings::Settings::load();
  return Chosen{
      .threshold_secs = s.threshold_secs,
      .never_send_to_model = s.never_send_to_model,
      .model = s.model.value_or(std::string(kModels[0])),
      .model_is_default = !s.model,
      .configured = settings::exists(),
      .suggest_next_steps = s.suggest_next_steps,
      .agents_talk = s.agents_talk,
      .talk_level = s.talk_level,
      .talk_turns = s.talk_turns,
      .talk_rate = s.talk_rate,
      .start_without_asking = s.start_without_asking,
      .keep_agent_ready = s.keep_agent_ready,
      .explain = s.explain,
  };
}

void to_json(nlohmann::json& j, const Chosen& c) {
  // A missing threshold is written as null, so the field is present in either case.
  j = {
      {"threshold_secs", c.threshold_secs ? nlohmann::json(*c.threshold_secs) : nlohmann::json()},
      {"never_send_to_model", c.never_send_to_model},
      {"provider_key_set", c.provider_key_set},
      {"model", c.model},
      {"model_is_default", c.model_is_default},
      {"models", std::vector<std::string>(kModels.begin(), kModels.end())},
      {"configured", c.configured},
      {"suggest_next_steps", c.suggest_next_steps},
      {"agents_talk", c.agents_talk},
      {"talk_level", json::word(c.talk_level)},
      {"talk_turns", c.talk_turns},
      {"talk_rate", c.talk_rate},
      {"start_without_asking", c.start_without_asking},
      {"keep_agent_ready", c.keep_agent_ready},
      {"explain", c.explain},
  };
}

std::expected<void, Failure> SettingsInput::apply() const {
  // A caller changing one choice sends the current threshold along, so a
  // missing one is a mistake rather than "never".
  if (!threshold_secs) return fail("bad_params", "threshold_secs is required; send null for never");
  // Three states: none leaves the stored model alone, "" clears it, and a name replaces it.
  std::optional<std::string> picked;  // "" puts the default model back
  if (model) {
    // Trimmed before the check, so a model of blanks only counts as empty and brings the default
    // back.
    picked = std::string(utf8::trim(*model));
    if (!picked->empty() && !known_model(*picked)) return fail("unknown_model", "Unknown model. Pick one from the list.");
  }

  // Runs only after the checks above, so a refused request changes nothing. Optional choices that
  // were not sent keep their stored values; the threshold and `never_send_to_model` are written on
  // each call.
  auto saved = settings::update([&](settings::Settings& s) {
    s.threshold_secs = *threshold_secs;
    s.never_send_to_model = never_send_to_model;
    if (picked) s.model = picked->empty() ? std::nullopt : picked;
    if (suggest_next_steps) s.suggest_next_steps = *suggest_next_steps;
    if (agents_talk) s.agents_talk = *agents_talk;
    if (talk_level) s.talk_level = *talk_level;
    // Out-of-range numbers are pulled to the nearest bound instead of refused: 0 turns become 1
    // and 80 become 50.
    if (talk_turns) s.talk_turns = std::clamp<uint32_t>(*talk_turns, 1, 50);
    if (talk_rate) s.talk_rate = std::clamp<uint32_t>(*talk_rate, 1, 100);
    if (start_without_asking) s.start_without_asking = *start_without_asking;
    if (keep_agent_ready) s.keep_agent_ready = *keep_agent_ready;
    if (explain) s.explain = *explain;
  });
  if (!saved) return fail("settings_failed", saved.error().message());

  // The settings are already written by now, and a failure to store the key doesn't undo them. No
  // key in the request leaves the stored one as it is.
  if (provider_key) {
    // Stored exactly as sent; an empty key removes the item.
    if (auto stored = settings::set_provider_key(*provider_key); !stored) return fail("keychain_failed", stored.error());
  }
  return {};
}

}  // namespace service
