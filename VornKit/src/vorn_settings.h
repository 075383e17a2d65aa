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

struct VornSettings {
  std::optional<std::uint64_t> thresholdSecs;  // none: never notify
  bool neverSendToModel = false;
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
  std::optional<std::string> plan;
  bool operator==(const ProviderStatus&) const = default;
};

struct Suggestions {
  std::vector<std::string> steps;
};

struct Providers {
  std::vector<ProviderStatus> providers;
};

void decodeFields(VornShared::Fields& f, VornSettings& s);
void decodeFields(VornShared::Fields& f, ProviderStatus& p);
void decodeFields(VornShared::Fields& f, Suggestions& s);
void decodeFields(VornShared::Fields& f, Providers& p);

}  // namespace VornKit
