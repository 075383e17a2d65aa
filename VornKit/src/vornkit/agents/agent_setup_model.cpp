// The set-up view's calls, and following a fresh install to the first agent
// of its kind.
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

namespace {

using Done = Surroundings::Done;
template <class T>
using Outcome = Surroundings::Outcome<T>;

}  // namespace

void AgentsModel::agentsSetup(std::function<void(Outcome<std::vector<AgentSetup>>)> done) {
  std::weak_ptr<AgentsModel> weak = weak_from_this();
  // The record is updated before the caller gets the agents. If the model is gone by then, that
  // step is skipped and done still runs.
  request<AgentsSetupReply>("agents.setup", Params{}, [weak, done = std::move(done)](Outcome<AgentsSetupReply> reply) {
    if (!reply) return done(std::unexpected(std::move(reply.error())));
    if (auto model = weak.lock()) model->readFresh(reply->agents);
    done(std::move(reply->agents));
  });
}

// The kind is recorded and saved before the request goes out, so the install is followed even if
// the app ends before the answer. A later set-up reply of missing or failed takes it out again.
void AgentsModel::installAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done) {
  auto now = fresh.get();
  now.installStarted(kind);
  now.save(surroundings().defaults());
  fresh.set(std::move(now));
  request<AgentSetup>("agents.install", {{"kind", kind}}, std::move(done));
}

void AgentsModel::signInAgent(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done) {
  request<AgentSetup>("agents.sign_in", {{"kind", kind}}, std::move(done));
}

void AgentsModel::cancelAgentSetup(const std::string& kind, std::function<void(Outcome<AgentSetup>)> done) {
  request<AgentSetup>("agents.cancel", {{"kind", kind}}, std::move(done));
}

void AgentsModel::readFresh(const std::vector<AgentSetup>& agents) {
  auto now = fresh.get();
  static const std::vector<VornShared::Entry> none;
  now.read(agents, surroundings().inbox.get() ? surroundings().inbox.get()->entries : none);
  // An unchanged record is neither written to the defaults nor set again.
  if (now == fresh.get()) return;
  now.save(surroundings().defaults());
  fresh.set(std::move(now));
}

// Looks for the first new agent in the given entries, asking for the set-up state beforehand if an
// install is pending and the last question is over three seconds old. Asked at 10 s, a call at 13
// s searches at once and one at 14 s asks again.
void AgentsModel::followFresh(const std::vector<VornShared::Entry>& entries, Done done) {
  auto asked = freshAsked.get();
  auto now = surroundings().clock()->now();
  if (fresh.get().installing.empty() || (asked && now - *asked <= seconds(3))) {
    findFirstRun(entries);
    if (done) done();
    return;
  }
  // Set before the request, so calls arriving while it is under way don't send another.
  freshAsked.set(now);
  std::weak_ptr<AgentsModel> weak = weak_from_this();
  // Only a list that waits for the install's answer is kept.
  request<AgentsSetupReply>("agents.setup", Params{},
                            [weak, entries, done = std::move(done)](Outcome<AgentsSetupReply> reply) {
                              if (auto model = weak.lock()) {
                                // A failed reply skips the update, but the entries are still
                                // searched against the kinds already waiting.
                                if (reply) model->readFresh(reply->agents);
                                model->findFirstRun(entries);
                              }
                              if (done) done();
                            });
}

void AgentsModel::findFirstRun(const std::vector<VornShared::Entry>& entries) {
  if (fresh.get().waiting.empty()) return;
  // Works on a copy because firstRun erases the kind it finds; the copy is saved and set only on a
  // hit.
  auto now = fresh.get();
  auto found = now.firstRun(entries);
  if (!found) return;
  now.save(surroundings().defaults());
  fresh.set(std::move(now));
  firstRun.set(std::move(found));
}

void AgentsModel::firstRunOpened() {
  // The target has to be taken before firstRun is cleared. With no first run, firstRunShown is
  // cleared as well.
  firstRunShown.set(firstRun.get() ? std::optional(firstRun.get()->target) : std::nullopt);
  firstRun.set(std::nullopt);
}

}  // namespace VornKit
