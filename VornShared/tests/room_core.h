// A core for the Mac room's answer tests: it writes down every call, one
// line each, and answers as the test set it up (a refusal per operation,
// the Mac's ticks, a task's facts and diff); and the room tests that
// answer through it.
#pragma once

#include "room_fixture.h"
#include "vornshared/room/phone_answering.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VornSharedTest {

class RecordingCore final : public VornShared::PhoneAnswering {
 public:
  // Under `lock`; tests read them once the room is done with its call.
  std::mutex lock;
  std::vector<std::string> calls;
  std::map<std::string, VornShared::CoreRefusal> refusals;  // by operation: "answer", "stop", …
  std::map<std::int64_t, bool> ticks;                       // the Mac's ticks
  bool ticksStick = true;                                   // false: a toggle changes nothing
  std::optional<VornShared::TaskFacts> facts;               // none: taskFacts refuses
  VornShared::TaskOffer::Undone undone{2, {}};
  VornShared::TaskDiff diff;

  std::vector<std::string> taken() {
    std::lock_guard guard(lock);
    return calls;
  }
  std::size_t count(std::string_view prefix) {
    std::lock_guard guard(lock);
    std::size_t n = 0;
    for (const auto& call : calls) n += call.starts_with(prefix);
    return n;
  }

  Result<void> answerFromPhone(std::string_view target, std::string_view question, std::int64_t key) override {
    return note("answer", fmt::format("{} {} {}", target, question, key));
  }
  Result<void> decideFromPhone(std::uint64_t message, bool send, std::string_view device) override {
    return note("decide", fmt::format("{} {} {}", message, send ? "send" : "decline", device));
  }
  Result<void> typeFromPhone(std::string_view target, std::string_view question, std::int64_t key,
                             std::string_view text) override {
    return note("type", fmt::format("{} {} {} {}", target, question, key, text));
  }
  Result<std::map<std::int64_t, bool>> ticksFromPhone(std::string_view target, std::string_view question) override {
    if (auto refused = note("ticks", fmt::format("{} {}", target, question)); !refused)
      return std::unexpected(refused.error());
    std::lock_guard guard(lock);
    return ticks;
  }
  Result<bool> toggleFromPhone(std::string_view target, std::string_view question, std::int64_t key) override {
    if (auto refused = note("toggle", fmt::format("{} {} {}", target, question, key)); !refused)
      return std::unexpected(refused.error());
    std::lock_guard guard(lock);
    if (ticksStick) ticks[key] = !ticks[key];
    return ticks[key];
  }
  Result<void> submitFromPhone(std::string_view target, std::string_view question) override {
    return note("submit", fmt::format("{} {}", target, question));
  }
  Result<void> stopFromPhone(std::string_view target) override { return note("stop", std::string(target)); }
  Result<void> retryFromPhone(std::string_view task) override { return note("retry", std::string(task)); }
  Result<VornShared::TaskFacts> taskFacts(std::string_view task) override {
    if (auto refused = note("facts", std::string(task)); !refused) return std::unexpected(refused.error());
    std::lock_guard guard(lock);
    if (!facts) return std::unexpected(VornShared::CoreRefusal{"unreachable", "No facts."});
    return *facts;
  }
  Result<VornShared::TaskOffer::Undone> undoFromPhone(std::string_view task) override {
    if (auto refused = note("undo", std::string(task)); !refused) return std::unexpected(refused.error());
    std::lock_guard guard(lock);
    return undone;
  }
  Result<VornShared::TaskDiff> diffFromPhone(std::string_view task, std::string_view path) override {
    if (auto refused = note("diff", fmt::format("{} {}", task, path)); !refused)
      return std::unexpected(refused.error());
    std::lock_guard guard(lock);
    return diff;
  }

 private:
  Result<void> note(const std::string& operation, const std::string& arguments) {
    std::lock_guard guard(lock);
    calls.push_back(operation + " " + arguments);
    if (auto refused = refusals.find(operation); refused != refusals.end()) return std::unexpected(refused->second);
    return {};
  }
};

// A room test whose core is a `RecordingCore`; the test starts its rooms.
class RecordingRoomTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    answering = &recording;
  }
  RecordingCore recording;
};

// The same with one room started before the test begins.
class StartedRoomTest : public RecordingRoomTest {
 protected:
  void SetUp() override {
    RecordingRoomTest::SetUp();
    room = started();
  }
  std::unique_ptr<VornShared::MacRoom> room;
};

}  // namespace VornSharedTest
