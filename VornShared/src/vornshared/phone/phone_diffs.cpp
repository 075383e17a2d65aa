// Diffs of a task's files, asked of the room's owner.
#include "vornshared/phone/phone_session.h"

#include "vornshared/phone/boot_clock.h"

#include <algorithm>

namespace VornShared {

// Forgets an earlier answer, asks again and waits for the new one. An empty result means none came
// in time; an error means the diff wasn't offered or the request couldn't be sent.
PhoneSession::Result<std::optional<TaskDiff>> PhoneSession::diff(std::string_view task, std::string_view path,
                                                                 std::optional<double> wait) {
  std::string key = TaskDiff::key(task, path);
  bool offered = onQueue([&] {
    auto recap = recaps_.find(std::string(task));
    // Anything but a plain true counts as no diffs offered.
    if (recap == recaps_.end() || recap->second.diffs != true) return false;
    const auto& changes = recap->second.changes;
    if (std::ranges::none_of(changes, [&](const TaskOffer::Change& change) { return change.path == path; }))
      return false;
    // An earlier answer is not taken for this one.
    diffs_.erase(key);
    return true;
  });
  if (!offered) return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::notOffered}));
  if (auto asked = requestDiff(task, path); !asked) return std::unexpected(asked.error());
  // Copies the diff out, so nothing points into the map once the queue moves on.
  auto held = [&] {
    return onQueue([&] {
      auto found = diffs_.find(key);
      return found == diffs_.end() ? std::optional<TaskDiff>() : std::optional(found->second);
    });
  };
  auto deadline = waitClock_->now() + secondsSpan(wait.value_or(static_cast<double>(waits_)));
  while (waitClock_->now() < deadline) {
    if (auto got = held()) return got;
    // Wakes on a change or after half a second, and changes to other things just lead to another
    // look.
    waitForChange(0.5);
  }
  // Catches an answer that came during the last wait; with a wait of 0 this is the only look.
  return held();
}

// A given seq is used as it is; otherwise the next number is taken, after the pairing check.
PhoneSession::Result<> PhoneSession::requestDiff(std::string_view task, std::string_view path,
                                                 std::optional<std::uint64_t> seq) {
  return onQueue([&]() -> Result<> {
    if (auto failure = unpaired()) return std::unexpected(PhoneError(*failure));
    RelayMessage message{seq ? *seq : nextSeqNow(), clock_(),
                         DiffRequest{std::string(task), std::string(path), state_->deviceId}};
    return sendSealedNow(message.json());
  });
}

}  // namespace VornShared
