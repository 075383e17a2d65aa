// The service's settings as "settings.get" and "settings.set" report them,
// and the small replies of the agent commands: suggested next steps and the
// agents' command-line tools with their sign-in state.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/talk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

// The initialisers are the values a setting has until a reply fills it: agents talk, 6 turns, rate
// 10, an agent kept ready. They matter most for the keys that json_record reads with field instead
// of required.
struct VornSettings {
  // SettingsModel sends none back as an explicit null, so the two directions agree.
  std::optional<std::uint64_t> thresholdSecs;  // none: never notify
  bool neverSendToModel = false;
  // Only tells that a key is stored; the key itself has no member here, though SettingsModel::save
  // can send one.
  bool providerKeySet = false;
  std::string model;
  bool modelIsDefault = false;
  std::vector<std::string> models;
  bool configured = false;
  bool suggestNextSteps = false;
  bool agentsTalk = true;
  VornShared::TalkLevel talkLevel = VornShared::TalkLevel::questionsFreely;
  std::uint32_t talkTurns = 6;
  std::uint32_t talkRate = 10;
  bool startWithoutAsking = false;
  bool keepAgentReady = true;
  bool explain = false;
  // Compares every member, so a setting added above takes part without a change here.
  bool operator==(const VornSettings&) const = default;
};

// One agent command-line tool found on this machine.
struct ProviderStatus {
  std::string kind;
  std::string name;
  // Three states: test for a value before reading it, or an unknown sign-in is taken for signed
  // out.
  std::optional<bool> signedIn;  // none: not known
  std::optional<std::string> plan;
  bool operator==(const ProviderStatus&) const = default;
};

// The reply is an object with the list under "steps", hence a struct around one vector.
struct Suggestions {
  std::vector<std::string> steps;
};

// Wraps the list in the same way, under "providers".
struct Providers {
  std::vector<ProviderStatus> providers;
};

// The pointer is unnamed and never read; its type alone selects the overload. A new setting needs
// a member above and a row here, and its key must match the one SettingsModel sends in
// "settings.set". Use required only for keys that each reply carries, as "settings.get" and
// "settings.set" both decode through this record.
inline auto json_record(const VornSettings*) {
  using S = VornSettings;
  return json::record("VornSettings", json::field("threshold_secs", &S::thresholdSecs),
                      json::required("never_send_to_model", &S::neverSendToModel),
                      json::required("provider_key_set", &S::providerKeySet), json::required("model", &S::model),
                      json::required("model_is_default", &S::modelIsDefault), json::required("models", &S::models),
                      json::required("configured", &S::configured),
                      json::field("suggest_next_steps", &S::suggestNextSteps),
                      json::field("agents_talk", &S::agentsTalk), json::field("talk_level", &S::talkLevel),
                      json::field("talk_turns", &S::talkTurns), json::field("talk_rate", &S::talkRate),
                      json::field("start_without_asking", &S::startWithoutAsking),
                      json::field("keep_agent_ready", &S::keepAgentReady), json::field("explain", &S::explain));
}

// Sign-in state and plan are read with field, as both may be unknown for a tool that was found.
inline auto json_record(const ProviderStatus*) {
  using P = ProviderStatus;
  return json::record("ProviderStatus", json::required("kind", &P::kind), json::required("name", &P::name),
                      json::field("signed_in", &P::signedIn), json::field("plan", &P::plan));
}

inline auto json_record(const Suggestions*) {
  return json::record("Suggestions", json::required("steps", &Suggestions::steps));
}

inline auto json_record(const Providers*) {
  return json::record("Providers", json::required("providers", &Providers::providers));
}

}  // namespace VornKit
