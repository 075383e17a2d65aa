// What the app model's tests share: a service stand-in on a socket whose
// replies the test sets per method, a model on a main queue the test drains,
// background work run at once on the draining thread, and a clock moved by
// hand. Entries are written as the service sends them.
#pragma once

#include "eventually.h"
#include "fake_clock.h"
#include "fake_launcher.h"
#include "scripted_server.h"
#include "temp_folder.h"
#include "vornkit/app_model/app_model.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace VornKitTest {

using VornShared::Json;

class FakeService {
 public:
  explicit FakeService(const std::string& path)
      : server_(path, [this](const Json& request, int) { return reply(request); }) {}

  // Every later call of `method` gets this result, or this refusal.
  void answer(const std::string& method, Json result) {
    std::lock_guard lock(mutex_);
    replies_[method] = {std::move(result), std::nullopt};
  }
  void refuse(const std::string& method, const std::string& code, const std::string& message) {
    std::lock_guard lock(mutex_);
    replies_[method] = {Json(), std::pair{code, message}};
  }
  // The params of every call of `method`, in order.
  std::vector<Json> calls(const std::string& method) const {
    std::vector<Json> out;
    for (const auto& request : server_.requests())
      if (request.value("method", "") == method) out.push_back(request.value("params", Json::object()));
    return out;
  }
  // Connections made to it so far: each client of its own makes one.
  int connections() const { return server_.connections(); }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.value("method", ""));
    return out;
  }

 private:
  VornSharedTest::ScriptedServer::Reply reply(const Json& request) {
    using VornSharedTest::ScriptedServer;
    std::lock_guard lock(mutex_);
    auto found = replies_.find(request.value("method", ""));
    if (found == replies_.end()) return {ScriptedServer::refusal(request, "unknown_method", "no such method")};
    if (found->second.second)
      return {ScriptedServer::refusal(request, found->second.second->first, found->second.second->second)};
    return {ScriptedServer::result(request, found->second.first)};
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<Json, std::optional<std::pair<std::string, std::string>>>> replies_;
  VornSharedTest::ScriptedServer server_;
};

// An entry as "inbox.list" sends it.
inline Json entry(const std::string& pane, const std::string& reported = "idle") {
  return Json{{"origin", "yours"},    {"pane_id", pane}, {"target", pane},    {"kind", "claude"},
              {"reported", reported}, {"waited_ms", 0},  {"needs_you", false}};
}

// A choice of a question.
inline Json option(int key, const std::string& label, const std::string& kind = "answer") {
  return Json{{"key", key}, {"label", label}, {"selected", false}, {"kind", kind}};
}

// An entry waiting on a question with these choices (Yes and No by default).
inline Json asking(const std::string& pane, const std::string& question = "q1", Json choices = Json()) {
  if (choices.is_null()) choices = Json::array({option(1, "Yes"), option(2, "No")});
  Json e = entry(pane, "blocked");
  e["needs_you"] = true;
  e["question"] = {{"id", question}, {"choices", choices}, {"confidence", "certain"}};
  return e;
}

// The entry with its project named.
inline Json inProject(Json e, const std::string& project) {
  e["project"] = project;
  return e;
}

inline Json inboxOf(const Json& entries) {
  int waiting = 0;
  for (const auto& e : entries) waiting += e.value("needs_you", false) ? 1 : 0;
  return Json{{"entries", entries}, {"waiting", waiting}};
}

// A notification sink that keeps what it was handed.
class RecordingSink final : public VornKit::Notifying {
 public:
  struct Told {
    std::string title, body, id;
    std::optional<std::string> agent;
    bool operator==(const Told&) const = default;
  };

  void apply(const std::vector<VornKit::NoticeStep>& steps) override { passes.push_back(steps); }
  bool notifies() const override { return true; }
  void tell(const std::string& title, const std::string& body, const std::string& id,
            const std::optional<std::string>& agent) override {
    told.push_back({title, body, id, agent});
  }

  std::vector<std::vector<VornKit::NoticeStep>> passes;
  std::vector<Told> told;
};

inline VornShared::Entry decoded(const Json& e) {
  auto entry = VornShared::decode<VornShared::Entry>(e);
  if (!entry) throw std::runtime_error("the test's entry doesn't decode: " + entry.error().description());
  return *entry;
}

class ModelWorld {
 public:
  ModelWorld() : service(folder.path() + "/core.sock") {
    client = std::make_shared<VornShared::CoreClient>(folder.path() + "/core.sock", 5.0);
    service.answer("setup.status", {{"state", "ready"}, {"message", "Ready."}});
    service.answer("inbox.list", inboxOf(Json::array()));
    for (const char* method : {"inbox.answer", "inbox.submit", "inbox.toggle", "allow.add", "agent.mark_read",
                               "setup.retry", "inbox.allow_reads"})
      service.answer(method, Json::object());
    // The supervisor of these models finds no service of its own to start.
    VornKit::CoreSupervisor::Surroundings around{clock, std::make_shared<FakeLauncher>(clock),
                                                 VornKit::CoreSupervisor::secureRandomBytes};
    supervisor = std::make_shared<VornKit::CoreSupervisor>(
        std::nullopt, std::make_shared<VornShared::CoreClient>(folder.path() + "/none.sock", 1.0),
        VornKit::CoreSupervisor::Timing::standard(), VornShared::Environment{}, std::nullopt, around);
    model = std::make_shared<VornKit::AppModel>(
        client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
        VornKit::AppModel::Surroundings{main, background, clock, defaults(), VornKit::Calendar("UTC")});
    model->announce.set([this](const std::string& text) { announced.push_back(text); });
    model->cue.set([this](VornKit::VornSound sound) { sounds.push_back(sound); });
  }

  // Lists these entries from now on and polls once.
  void list(const Json& entries) {
    service.answer("inbox.list", inboxOf(entries));
    poll();
  }
  void poll() {
    model->poll();
    main.drain();
  }
  // Moves time on and runs what became due.
  void wait(double seconds) {
    clock->advance(seconds);
    main.drain();
  }
  // Runs one operation of the model and gives what it handed back.
  template <class T, class Start>
  VornKit::AppModel::Outcome<T> outcome(Start start) {
    std::optional<VornKit::AppModel::Outcome<T>> got;
    start([&](VornKit::AppModel::Outcome<T> o) { got = std::move(o); });
    main.drain();
    if (!got) throw std::runtime_error("the operation handed nothing back");
    return std::move(*got);
  }
  // The model's preferences, in the test's folder.
  VornShared::UserDefaults defaults() const { return {folder.path() + "/defaults", "vorn"}; }
  std::optional<VornShared::Entry> shownEntry(const std::string& pane) const {
    for (auto& e : model->inboxModel().shown())
      if (e.paneId == pane) return e;
    return std::nullopt;
  }

  VornSharedTest::TempFolder folder;
  FakeService service;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background{0};
  std::shared_ptr<VornShared::CoreClient> client;
  std::shared_ptr<VornKit::CoreSupervisor> supervisor;
  std::shared_ptr<VornKit::AppModel> model;
  std::vector<std::string> announced;
  std::vector<VornKit::VornSound> sounds;
};

}  // namespace VornKitTest
