// The agents' command-line programs as the set-up view shows them: one
// program's state as the service reports it ("agents.setup"), the words for
// each state, the view's main button, and the record that follows a fresh
// install to the first agent of its kind. Values only; the model's
// operations are in AgentsModel.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/entry.h"
#include "vornshared/runtime/user_defaults.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornKit {

struct AgentSetup {
  enum class Step { missing, installing, signedOut, signingIn, ready, failed };

  std::string kind;
  std::string name;
  Step step = Step::missing;
  std::optional<std::string> version;
  std::string command;
  std::optional<std::string> link;
  std::optional<std::string> line;
  std::optional<std::string> why;

  const std::string& id() const { return kind; }
  bool isBusy() const { return step == Step::installing || step == Step::signingIn; }
  std::string detail() const;
  std::string maker() const;
  std::string account() const;
  bool operator==(const AgentSetup&) const = default;
};

struct AgentsSetupReply {
  std::vector<AgentSetup> agents;
  bool operator==(const AgentsSetupReply&) const = default;
};

namespace AgentInstallPlan {

bool canContinue(const std::vector<AgentSetup>& agents);
std::string primary(const std::vector<AgentSetup>& agents);
// Seconds from `launched` to `now` once an agent is ready.
std::optional<double> signedInAfter(VornShared::Date launched, VornShared::Date now,
                                    const std::vector<AgentSetup>& agents);

}  // namespace AgentInstallPlan

// Kinds the person started installing here, followed until their first agent shows up.
struct FreshAgents {
  static constexpr std::string_view key = "vorn.freshAgents";

  std::set<std::string> installing;
  // Per kind that became ready, the targets of its agents listed at that moment.
  std::map<std::string, std::set<std::string>> waiting;

  bool isEmpty() const { return installing.empty() && waiting.empty(); }
  void installStarted(const std::string& kind) { installing.insert(kind); }
  void read(const std::vector<AgentSetup>& agents, const std::vector<VornShared::Entry>& listed);
  // The first agent of a waiting kind that wasn't listed when it became ready.
  std::optional<VornShared::Entry> firstRun(const std::vector<VornShared::Entry>& in);

  static FreshAgents load(const VornShared::UserDefaults& defaults);
  void save(VornShared::UserDefaults& defaults) const;
  bool operator==(const FreshAgents&) const = default;
};

constexpr auto json_enum(const AgentSetup::Step*) {
  using S = AgentSetup::Step;
  return json::words<AgentSetup::Step>({{"missing", S::missing},
                                        {"installing", S::installing},
                                        {"signed_out", S::signedOut},
                                        {"signing_in", S::signingIn},
                                        {"ready", S::ready},
                                        {"failed", S::failed}});
}

inline auto json_record(const AgentSetup*) {
  using A = AgentSetup;
  return json::record("AgentSetup", json::required("kind", &A::kind), json::required("name", &A::name),
                      json::required("step", &A::step), json::field("version", &A::version),
                      json::required("command", &A::command), json::field("link", &A::link),
                      json::field("line", &A::line), json::field("why", &A::why));
}

inline auto json_record(const AgentsSetupReply*) {
  return json::record("AgentsSetupReply", json::required("agents", &AgentsSetupReply::agents));
}

}  // namespace VornKit
