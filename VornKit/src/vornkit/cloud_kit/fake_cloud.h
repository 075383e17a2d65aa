// A cloud machine simulated from memory, to try every cloud screen without
// one: every operation edits one CloudStatus. Time passes in steps: one at
// each status read (unless `holds`) and at each `step()`, so a screen that
// re-reads the status sees the machine start, a transfer fill up, a sign-in
// finish and a mark become ready. It can be driven from outside: it records
// every call but the status read, fails the next one when told, and holds
// its steps still.
//
// All its state, the switches included, sits behind its one lock; an
// operation takes it once to record the call (and throw `failNext`), then
// again for its effect. Its answers come before the operation returns, on
// the caller's thread. Any thread.
//
//   auto cloud = FakeCloud::forThisApp();   // VORN_FAKE_CLOUD=new starts with no machine
//   cloud->create([](CloudResult<void>) {});
#pragma once

#include "base/clock/clock.h"
#include "vornkit/cloud_kit/cloud_link.h"
#include "vornshared/client/core_client.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

class FakeCloud final : public CloudLink {
 public:
  // The placeholder machine's relay in the host offers it makes.
  static constexpr std::string_view relayHost = "relay.vorn.dev";
  static constexpr std::string_view claudeSignInPage = "https://claude.ai/oauth/authorize";
  static constexpr std::string_view codexDevicePage = "https://auth.openai.com/codex/device";
  static constexpr std::string_view codexCode = "HN5T-V8JW";

  // No machine; both agents installed and signed out.
  static CloudStatus fresh();
  // An asleep machine with two projects, Claude Code signed in and this Mac paired.
  static CloudStatus sample();
  // `sample` with an empty away watch.
  static CloudStatus withMoves();
  // Where the shared instance starts: `fresh` when VORN_FAKE_CLOUD is
  // exactly "new", else `withMoves`.
  static CloudStatus startFor(const VornShared::Environment& environment);
  // The app's one instance, made on first use from the process environment.
  static const std::shared_ptr<FakeCloud>& forThisApp();

  // `clock` gives the times written into marks and aways; it outlives the cloud.
  explicit FakeCloud(CloudStatus start, clocks::Clock& clock = clocks::real());

  CloudStatus current() const;
  void set(CloudStatus status);
  // One step, whatever `holds` says.
  void step();

  // One line per recorded operation, in call order.
  std::vector<std::string> calls() const;
  bool holds() const;
  void setHolds(bool holds);
  // Thrown by the next recorded operation, then forgotten.
  void setFailNext(std::optional<VornShared::CoreError> failure);
  std::optional<VornShared::CoreError> failNext() const;
  // The targets of the agents that count as working or waiting when
  // agents leave; none: every agent.
  void setBusy(std::optional<std::set<std::string>> targets);

  using CloudLink::bringBack;
  void status(bool looking, CloudDone<CloudStatus> done) override;
  void create(CloudDone<void> done) override;
  void wake(CloudDone<void> done) override;
  void deleteMachine(CloudDone<void> done) override;
  void send(const CloudSource& source, const std::optional<CloudStart>& start, CloudDone<std::string> done) override;
  void continueInCloud(const CloudContinue& work, CloudDone<std::string> done) override;
  void bringBack(const std::string& project, const std::optional<std::string>& taskId,
                 const std::optional<std::string>& markId, CloudDone<std::string> done) override;
  void deleteProject(const std::string& project, CloudDone<void> done) override;
  void startTask(const std::string& project, const std::string& kind, const std::string& request,
                 CloudDone<std::string> done) override;
  void signIn(const std::string& kind, CloudDone<CloudSignIn> done) override;
  void signInInput(const std::string& job, const std::string& text, CloudDone<void> done) override;
  void useKey(const std::string& kind, const std::string& key, CloudDone<void> done) override;
  void signOut(const std::string& kind, const std::string& what, CloudDone<void> done) override;
  void cancelSignIn(const std::string& job, CloudDone<void> done) override;
  void cancelTransfer(const std::string& transferId, CloudDone<void> done) override;
  void addPhone(const CloudPhoneKeys& keys, CloudDone<VornShared::HostOffer> done) override;
  void removePhone(const std::string& deviceId, CloudDone<void> done) override;
  void mark(const std::string& target, bool on, CloudDone<void> done) override;
  void leaving(const std::optional<std::string>& markId, CloudDone<CloudLeaving> done) override;
  void goodbye(const std::string& reason, CloudDone<CloudGoodbye> done) override;
  void dismissNotice(const std::string& id, CloudDone<void> done) override;

 private:
  static std::string lowercased(const std::string& text);
  static CloudFailure refusal(std::string code, std::string message);
  // Records the call line; the pending failure when there is one.
  std::optional<VornShared::CoreError> record(std::string line);
  // The next identifier's number.
  std::int64_t nextNumber();
  std::int64_t nowSeconds() const;
  std::string makeTransfer(CloudTransfer::Direction direction, std::string project, std::int64_t totalBytes);
  // One step and its parts; the lock is held.
  void advance();
  void stepMachine();
  void stepSignIn();
  void stepMarks();
  void stepTransfers();
  void arrive(CloudTransfer& transfer);
  void writeAgent(const std::string& kind, std::optional<std::string> method);
  CloudAway& awayWatch();
  bool counts(const CloudAgentMark& mark) const;

  mutable std::mutex lock_;
  CloudStatus now_;
  std::int64_t made_ = 0;
  std::int64_t signInSteps_ = 0;
  std::string pasted_;
  std::vector<std::string> calls_;
  bool holds_ = false;
  std::optional<VornShared::CoreError> failNext_;
  std::optional<std::set<std::string>> busy_;
  clocks::Clock& clock_;
};

}  // namespace VornKit
