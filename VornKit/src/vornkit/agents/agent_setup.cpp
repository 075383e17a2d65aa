/*
 * Words the set-up state of each agent program, picks the main button's label and tracks kinds
 * being installed until a new agent of that kind is listed. The tracking record moves a kind from
 * installing to waiting when its program is ready, with the targets known at that moment, and
 * drops it when a target outside that set turns up. Loading and saving keep the record across runs
 * as JSON text under one defaults key.
 */
#include "vornkit/agents/agent_setup.h"

#include "vornshared/models/agent_kinds.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <algorithm>

namespace VornKit {

using VornShared::L;
using Step = AgentSetup::Step;

std::string AgentSetup::maker() const {
  return std::string(VornShared::kindFacts(VornShared::kindOrClaude(kind)).maker);
}

std::string AgentSetup::account() const {
  return std::string(VornShared::kindFacts(VornShared::kindOrClaude(kind)).account);
}

// Optional parts pick the wording: a signed-out program with a version gets its name and version
// in the line, one without gets the short sentence. Only the failed step leaves the switch and
// reaches the last return.
std::string AgentSetup::detail() const {
  using VornShared::CoreWords::say;
  switch (step) {
    case Step::missing:
      return L("Not on this Mac yet");
    case Step::installing:
      return line ? say(*line) : L("Installing with %@\u2019s installer", {maker()});
    case Step::signedOut:
      return version ? L("%@ %@ · not signed in yet", {name, *version}) : L("Not signed in yet");
    case Step::signingIn:
      return link ? L("Finish signing in to your %@ account in your browser", {account()}) : L("Starting the sign-in");
    case Step::ready:
      // For this one kind a ready program may carry its own line, which then replaces the
      // signed-in wording; without a line it reads like the others.
      if (VornShared::fromRawValue<VornShared::KnownKind>(kind) == VornShared::KnownKind::opencode && line)
        return version ? name + " " + *version + " · " + say(*line) : say(*line);
      return version ? L("%@ %@ · signed in", {name, *version}) : L("Signed in");
    case Step::failed:
      break;
  }
  return why ? say(*why) : L("That didn\u2019t work. Try again.");
}

namespace AgentInstallPlan {
namespace {

bool any(const std::vector<AgentSetup>& agents, bool (*test)(const AgentSetup&)) {
  return std::any_of(agents.begin(), agents.end(), test);
}

bool ready(const AgentSetup& agent) { return agent.step == Step::ready; }

}  // namespace

bool canContinue(const std::vector<AgentSetup>& agents) { return any(agents, ready); }

// One ready or busy agent anywhere in the list is enough for "Continue", as is an empty list.
// Otherwise the first agent alone decides, so list order matters: signed out first and missing
// second gives the sign-in label.
std::string primary(const std::vector<AgentSetup>& agents) {
  if (agents.empty() || any(agents, ready) || any(agents, [](const AgentSetup& a) { return a.isBusy(); }))
    return L("Continue");
  const auto& first = agents.front();
  // A version on a failed agent is taken to mean the program is installed, so the step to repeat
  // is the sign-in; a failure without one leads to the install label.
  bool signIn = first.step == Step::signedOut || (first.step == Step::failed && first.version);
  if (signIn) return L("Sign in to %@", {first.name});
  if (first.step == Step::missing || first.step == Step::failed) return L("Install %@", {first.name});
  return L("Continue");
}

// Fractions are kept: launched at 10 s and asked at 12.5 s gives 2.5.
std::optional<double> signedInAfter(VornShared::Date launched, VornShared::Date now,
                                    const std::vector<AgentSetup>& agents) {
  if (!canContinue(agents)) return std::nullopt;
  return std::chrono::duration<double>(now - launched).count();
}

}  // namespace AgentInstallPlan

// ---- fresh agents ----

void FreshAgents::read(const std::vector<AgentSetup>& agents, const std::vector<VornShared::Entry>& listed) {
  // Kinds not marked as installing are passed over, so a program that was ready all along never
  // starts waiting. A kind that the reply leaves out stays as it was.
  for (const auto& agent : agents) {
    if (!installing.contains(agent.kind)) continue;
    switch (agent.step) {
      case Step::installing:
      case Step::signedOut:
      case Step::signingIn:
        break;
      case Step::missing:
      case Step::failed:
        installing.erase(agent.kind);
        break;
      // The targets listed now are the baseline. With "a" and "b" listed here, a later list of
      // "a", "b" and "c" makes firstRun return "c". An empty baseline is stored too, and then the
      // first agent of the kind counts.
      case Step::ready: {
        installing.erase(agent.kind);
        std::set<std::string> there;
        for (const auto& entry : listed)
          if (entry.kind == agent.kind) there.insert(entry.target);
        waiting[agent.kind] = std::move(there);
        break;
      }
    }
  }
}

std::optional<VornShared::Entry> FreshAgents::firstRun(const std::vector<VornShared::Entry>& in) {
  for (const auto& entry : in) {
    auto kind = waiting.find(entry.kind);
    if (kind == waiting.end() || kind->second.contains(entry.target)) continue;
    // Dropping the kind makes it report once. The record changes here, so the caller has to save
    // it after a hit; other waiting kinds are left for later calls.
    waiting.erase(kind);
    return entry;
  }
  return std::nullopt;
}

FreshAgents FreshAgents::load(const VornShared::UserDefaults& defaults) {
  auto stored = defaults.object(key);
  if (!stored || !stored->is_string()) return {};
  // With exceptions turned off, bad JSON gives a discarded value, which fails the object check
  // below. Any wrong shape yields an empty record rather than a partly filled one.
  auto json = nlohmann::json::parse(stored->get<std::string>(), nullptr, false);
  if (!json.is_object() || !json.contains("installing") || !json.contains("waiting")) return {};
  FreshAgents out;
  const auto& installing = json["installing"];
  const auto& waiting = json["waiting"];
  if (!installing.is_array() || !waiting.is_object()) return {};
  for (const auto& kind : installing) {
    if (!kind.is_string()) return {};
    out.installing.insert(kind.get<std::string>());
  }
  for (const auto& [kind, targets] : waiting.items()) {
    if (!targets.is_array()) return {};
    // Creates the kind even when its target list is empty, since a waiting kind without a baseline
    // still has to be followed.
    auto& set = out.waiting[kind];
    for (const auto& target : targets) {
      if (!target.is_string()) return {};
      set.insert(target.get<std::string>());
    }
  }
  return out;
}

void FreshAgents::save(VornShared::UserDefaults& defaults) const {
  if (isEmpty()) {
    (void)defaults.removeObject(key);
    return;
  }
  // "waiting" starts as an object because load rejects the whole record if it isn't one, even when
  // no kind waits.
  nlohmann::json record{{"installing", installing}, {"waiting", nlohmann::json::object()}};
  for (const auto& [kind, targets] : waiting) record["waiting"][kind] = targets;
  (void)defaults.set(key, record.dump());
}

}  // namespace VornKit
