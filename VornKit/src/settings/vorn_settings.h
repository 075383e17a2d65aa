// The service's settings as "settings.get" and "settings.set" report them,
// and the small replies of the agent commands: suggested next steps and the
// agents' command-line tools with their sign-in state.
#pragma once

#include "client/json_decode.h"
#include "models/talk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

// Equality is defaulted and compares all members, so a newly added one takes part without further
// work.
struct VornSettings {
  std::optional<std::uint64_t> thresholdSecs;  // none: never notify
  bool neverSendToModel = false;
  // Tells only whether a key is stored; the key itself has no member here, though SettingsChange
  // can carry a new one.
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
  bool operator==(const VornSettings&) const = default;
};

// One agent command-line tool found on this machine.
struct ProviderStatus {
  std::string kind;
  std::string name;
  std::optional<bool> signedIn;  // none: not known
  // Kept apart from signedIn; the line() that words a tool's state shows it only for a tool that
  // is signed in.
  std::optional<std::string> plan;
  bool operator==(const ProviderStatus&) const = default;
};

// Mirrors the object around the list in the reply to "agent.suggest"; AppModel::suggestions passes
// on just the steps.
struct Suggestions {
  std::vector<std::string> steps;
};

// The same kind of wrapper, for "providers.status".
struct Providers {
  std::vector<ProviderStatus> providers;
};

// Ties the snake_case names in the JSON to the members. The pointer has no name and is never read;
// its type alone picks the overload. A new setting needs a member above and an entry here, marked
// optional if replies may lack it.
inline auto jsonRecord(const VornSettings*) {
  using S = VornSettings;
  using VornShared::optional, VornShared::required;
  return VornShared::record(
      optional("threshold_secs", &S::thresholdSecs), required("never_send_to_model", &S::neverSendToModel),
      required("provider_key_set", &S::providerKeySet), required("model", &S::model),
      required("model_is_default", &S::modelIsDefault), required("models", &S::models),
      required("configured", &S::configured), optional("suggest_next_steps", &S::suggestNextSteps),
      optional("agents_talk", &S::agentsTalk), optional("talk_level", &S::talkLevel),
      optional("talk_turns", &S::talkTurns), optional("talk_rate", &S::talkRate),
      optional("start_without_asking", &S::startWithoutAsking), optional("keep_agent_ready", &S::keepAgentReady),
      optional("explain", &S::explain));
}

// The two optional names fill std::optional members, so signed out (false) stays distinct from not
// known (none).
inline auto jsonRecord(const ProviderStatus*) {
  using P = ProviderStatus;
  return VornShared::record(VornShared::required("kind", &P::kind), VornShared::required("name", &P::name),
                            VornShared::optional("signed_in", &P::signedIn), VornShared::optional("plan", &P::plan));
}

inline auto jsonRecord(const Suggestions*) {
  return VornShared::record(VornShared::required("steps", &Suggestions::steps));
}

inline auto jsonRecord(const Providers*) {
  return VornShared::record(VornShared::required("providers", &Providers::providers));
}

}  // namespace VornKit
