#include "vornkit/cloud_kit/fake_cloud.h"

#include "vornshared/relay/relay_random.h"
#include "vornshared/words/localized.h"

#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>

namespace VornKit {

using VornShared::CoreError;
using Machine = CloudStatus::Machine;
using Phase = CloudTransfer::Phase;
using Direction = CloudTransfer::Direction;

namespace {

std::map<std::string, CloudAgent> agents(bool claudeSignedIn) {
  return {{"claude", CloudAgent{true, claudeSignedIn, std::nullopt, false}},
          {"codex", CloudAgent{true, false, std::nullopt, false}}};
}

}  // namespace

CloudStatus FakeCloud::fresh() {
  CloudStatus status;
  status.agents = agents(false);
  return status;
}

CloudStatus FakeCloud::sample() {
  CloudStatus status;
  status.machine = Machine::asleep;
  status.paired = true;
  status.connected = true;
  status.region = "cdg";
  status.version = "2026.11.16-1";
  status.hours = CloudHours{41.5, 300.0, false, std::nullopt};
  status.projects = {
      CloudProject("shop", "git", 48120000, 1763300400, 0, CloudProject::Origin{"MacBook Air", "~/Code/shop"}),
      CloudProject("reports", "folder", 18200000, 1763200000, 0,
                   CloudProject::Origin{"MacBook Air", "~/Documents/Reports"})};
  status.agents = agents(true);
  status.devices = {CloudDevice{"d1", "mac", "MacBook Air", 1763300000}};
  return status;
}

CloudStatus FakeCloud::withMoves() {
  auto status = sample();
  status.away = CloudAway{};
  return status;
}

CloudStatus FakeCloud::startFor(const VornShared::Environment& environment) {
  auto chosen = environment.find("VORN_FAKE_CLOUD");
  return chosen != environment.end() && chosen->second == "new" ? fresh() : withMoves();
}

const std::shared_ptr<FakeCloud>& FakeCloud::forThisApp() {
  static const auto shared = std::make_shared<FakeCloud>(startFor(VornShared::processEnvironment()));
  return shared;
}

std::string FakeCloud::lowercased(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

CloudFailure FakeCloud::refusal(std::string code, std::string message) {
  return CoreError{CoreError::refused{std::move(code), std::move(message)}};
}

FakeCloud::FakeCloud(CloudStatus start, clocks::Clock& clock) : now_(std::move(start)), clock_(clock) {}

CloudStatus FakeCloud::current() const {
  std::lock_guard hold(lock_);
  return now_;
}

void FakeCloud::set(CloudStatus status) {
  std::lock_guard hold(lock_);
  now_ = std::move(status);
}

void FakeCloud::step() {
  std::lock_guard hold(lock_);
  advance();
}

std::vector<std::string> FakeCloud::calls() const {
  std::lock_guard hold(lock_);
  return calls_;
}

bool FakeCloud::holds() const {
  std::lock_guard hold(lock_);
  return holds_;
}

void FakeCloud::setHolds(bool holds) {
  std::lock_guard hold(lock_);
  holds_ = holds;
}

void FakeCloud::setFailNext(std::optional<CoreError> failure) {
  std::lock_guard hold(lock_);
  failNext_ = std::move(failure);
}

std::optional<CoreError> FakeCloud::failNext() const {
  std::lock_guard hold(lock_);
  return failNext_;
}

void FakeCloud::setBusy(std::optional<std::set<std::string>> targets) {
  std::lock_guard hold(lock_);
  busy_ = std::move(targets);
}

std::optional<CoreError> FakeCloud::record(std::string line) {
  std::lock_guard hold(lock_);
  calls_.push_back(std::move(line));
  return std::exchange(failNext_, std::nullopt);
}

std::int64_t FakeCloud::nextNumber() { return ++made_; }

std::int64_t FakeCloud::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.wall().time_since_epoch()).count();
}

// ---- the step ----

void FakeCloud::advance() {
  stepMachine();
  stepSignIn();
  stepMarks();
  stepTransfers();
}

void FakeCloud::stepMachine() {
  switch (now_.machine) {
    case Machine::settingUp:
      now_.machine = Machine::notPaired;
      now_.paired = false;
      break;
    case Machine::notPaired:
      now_.machine = Machine::ready;
      now_.paired = true;
      now_.connected = true;
      break;
    case Machine::waking:
      now_.machine = Machine::ready;
      break;
    default:
      break;
  }
}

void FakeCloud::stepTransfers() {
  for (auto& transfer : now_.transfers) {
    if (transfer.finished()) continue;
    switch (transfer.phase) {
      case Phase::packing:
      case Phase::sealing:
        transfer.phase = Phase::uploading;
        break;
      case Phase::waiting:
        transfer.phase = Phase::downloading;
        break;
      case Phase::uploading:
      case Phase::downloading:
        transfer.doneBytes += transfer.totalBytes <= 3 ? 1 : transfer.totalBytes / 4;
        if (transfer.doneBytes >= transfer.totalBytes) {
          transfer.doneBytes = transfer.totalBytes;
          transfer.phase = transfer.direction == Direction::toCloud ? Phase::unpacking : Phase::opening;
        }
        break;
      default:  // opening, unpacking, starting
        transfer.phase = Phase::done;
        arrive(transfer);
        break;
    }
  }
}

void FakeCloud::arrive(CloudTransfer& transfer) {
  auto& projects = now_.projects;
  auto project = std::ranges::find(projects, transfer.project, &CloudProject::name);
  if (transfer.direction == Direction::toCloud) {
    if (project == projects.end()) projects.emplace_back(transfer.project, "git", transfer.totalBytes);
    transfer.result = CloudTransfer::Result{};
  } else if (project == projects.end() || project->git()) {
    transfer.result = CloudTransfer::Result{"vorn/cloud-" + transfer.project, std::nullopt, 3, "3 files changed"};
  } else {
    transfer.result = CloudTransfer::Result{std::nullopt, "From Vorn Cloud – 2026-11-16", 2, std::nullopt};
  }
}

// ---- the machine, projects, transfers, tasks and phones ----

void FakeCloud::status(bool, CloudDone<CloudStatus> done) {
  CloudStatus copy;
  {
    std::lock_guard hold(lock_);
    if (!holds_) advance();
    copy = now_;
  }
  done(std::move(copy));
}

void FakeCloud::create(CloudDone<void> done) {
  if (auto failure = record("create")) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    if (now_.machine == Machine::none) now_.machine = Machine::settingUp;
  }
  done({});
}

void FakeCloud::wake(CloudDone<void> done) {
  if (auto failure = record("wake")) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    if (now_.machine == Machine::asleep) now_.machine = Machine::waking;
  }
  done({});
}

void FakeCloud::deleteMachine(CloudDone<void> done) {
  if (auto failure = record("delete")) return done(std::unexpected(CloudFailure(*failure)));
  set(fresh());
  done({});
}

std::string FakeCloud::makeTransfer(Direction direction, std::string project, std::int64_t totalBytes) {
  auto id = fmt::format("{:016x}", nextNumber());
  now_.transfers.emplace_back(id, direction, std::move(project), Phase::packing, 0, totalBytes);
  if (now_.machine == Machine::asleep) now_.machine = Machine::waking;
  return id;
}

void FakeCloud::send(const CloudSource& source, const std::optional<CloudStart>& start, CloudDone<std::string> done) {
  auto name = source.projectName();
  if (auto failure = record("send " + name + (start ? " then " + start->kind : "")))
    return done(std::unexpected(CloudFailure(*failure)));
  if (!source.sends()) return done(std::unexpected(CloudRefused{VornShared::L("%@ is on Di duver already.", {name})}));
  std::string id;
  {
    std::lock_guard hold(lock_);
    id = makeTransfer(Direction::toCloud, lowercased(name), 96000000);
  }
  done(std::move(id));
}

void FakeCloud::continueInCloud(const CloudContinue& work, CloudDone<std::string> done) {
  if (auto failure = record("continue " + work.target)) return done(std::unexpected(CloudFailure(*failure)));
  std::string id;
  {
    std::lock_guard hold(lock_);
    id = makeTransfer(Direction::toCloud, "continued", 64000000);
  }
  done(std::move(id));
}

void FakeCloud::bringBack(const std::string& project, const std::optional<std::string>& taskId,
                          const std::optional<std::string>& markId, CloudDone<std::string> done) {
  auto line = "bring_back " + project + (taskId ? " " + *taskId : "") + (markId ? " mark " + *markId : "");
  if (auto failure = record(std::move(line))) return done(std::unexpected(CloudFailure(*failure)));
  if (markId) {
    std::lock_guard hold(lock_);
    auto mark = std::ranges::find(now_.marks, *markId, &CloudAgentMark::markId);
    if (mark != now_.marks.end()) {
      mark->state = VornShared::EntryMark::State::ready;
      mark->held.reset();
      mark->away.reset();
    }
  }
  std::optional<std::string> id;
  {
    std::lock_guard hold(lock_);
    auto found = std::ranges::find(now_.projects, project, &CloudProject::name);
    if (found != now_.projects.end())
      id = makeTransfer(Direction::toMac, project, found->sizeBytes < 10 ? 1 : found->sizeBytes / 10);
  }
  if (!id) return done(std::unexpected(refusal("no_such_project", "That project isn't on Di duver any more.")));
  done(std::move(*id));
}

void FakeCloud::deleteProject(const std::string& project, CloudDone<void> done) {
  if (auto failure = record("delete_project " + project)) return done(std::unexpected(CloudFailure(*failure)));
  bool busy = false;
  {
    std::lock_guard hold(lock_);
    auto found = std::ranges::find(now_.projects, project, &CloudProject::name);
    busy = found != now_.projects.end() && found->agents > 0;
    if (!busy) std::erase_if(now_.projects, [&](const CloudProject& p) { return p.name == project; });
  }
  if (busy) return done(std::unexpected(refusal("busy", "An agent is working in that project. Stop it first.")));
  done({});
}

void FakeCloud::startTask(const std::string& project, const std::string& kind, const std::string&,
                          CloudDone<std::string> done) {
  if (auto failure = record("task_start " + project + " " + kind)) return done(std::unexpected(CloudFailure(*failure)));
  std::string id;
  {
    std::lock_guard hold(lock_);
    id = "cloud:t" + std::to_string(nextNumber());
    if (now_.machine == Machine::asleep) now_.machine = Machine::waking;
  }
  done(std::move(id));
}

void FakeCloud::cancelTransfer(const std::string& transferId, CloudDone<void> done) {
  if (auto failure = record("cancel_transfer " + transferId)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    auto found = std::ranges::find(now_.transfers, transferId, &CloudTransfer::transferId);
    if (found != now_.transfers.end()) {
      found->phase = Phase::failed;
      found->error = CloudTransfer::Problem{"cancelled", std::nullopt};
    }
  }
  done({});
}

void FakeCloud::addPhone(const CloudPhoneKeys& keys, CloudDone<VornShared::HostOffer> done) {
  if (auto failure = record("add_phone " + keys.deviceName)) return done(std::unexpected(CloudFailure(*failure)));
  std::string deviceId;
  {
    std::lock_guard hold(lock_);
    deviceId = "p" + std::to_string(nextNumber());
    now_.devices.push_back(CloudDevice{deviceId, "phone", keys.deviceName, std::nullopt});
  }
  // A placeholder: nothing in it is sealed.
  const std::string room = "5ab3e91d5ab3e91d5ab3e91d5ab3e91d";
  VornShared::HostOffer offer;
  offer.host = VornShared::CloudHost{"cloud", "Vorn Cloud", room, "cGxhY2Vob2xkZXI=", std::string(relayHost)};
  offer.envelope.v = 1;
  offer.envelope.room = room;
  offer.envelope.from = "mac";
  offer.envelope.to = deviceId;
  offer.envelope.id = VornShared::RelayRandom::hex(16);
  offer.envelope.ttlS = 86400;
  offer.envelope.body = VornShared::Sealed{"ZW5j", "Y3Q="};
  done(std::move(offer));
}

void FakeCloud::removePhone(const std::string& deviceId, CloudDone<void> done) {
  if (auto failure = record("remove_phone " + deviceId)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    std::erase_if(now_.devices, [&](const CloudDevice& d) { return d.deviceId == deviceId; });
  }
  done({});
}

}  // namespace VornKit
