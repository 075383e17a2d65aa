// How the Mac room reaches the service for a paired phone: one operation
// per thing a phone may ask, each giving its value or a CoreRefusal whose
// message the phone shows. Every operation blocks its caller until the
// service has answered, so the room runs them off its own executor.
#pragma once

#include "vornshared/client/core_client.h"
#include "vornshared/relay/phone_answer.h"
#include "vornshared/relay/task_offer.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

// What a finished task changed, and who else touched the files its undo would put back.
struct TaskFacts {
  std::vector<TaskOffer::Change> changes;
  std::vector<std::string> byTask;
  std::vector<std::string> byOthers;
  std::vector<std::string> alsoByYou;

  // 16 lower-case hexadecimal characters over the three path lists, each
  // sorted: an undo offer carries it, so the undo runs only on the facts the
  // phone showed.
  std::string digest() const;
  // Only a task whose files nobody else touched may be undone from a phone.
  bool phoneMayUndo() const { return !byTask.empty() && byOthers.empty() && alsoByYou.empty(); }
  bool operator==(const TaskFacts&) const = default;
};

// One answer that came from a phone, as the app lists it.
struct PhoneAnswerLog {
  std::int64_t at = 0;  // by the room clock
  std::string device;   // the phone's name
  RelayStatus::Outcome outcome;
  std::optional<std::string> agent;  // none when the question was no longer offered
  bool operator==(const PhoneAnswerLog&) const = default;
};

class PhoneAnswering {
 public:
  template <class T>
  using Result = std::expected<T, CoreRefusal>;

  virtual ~PhoneAnswering() = default;

  virtual Result<void> answerFromPhone(std::string_view target, std::string_view question, std::int64_t key) = 0;
  // `send`: send the agent's message, else decline it.
  virtual Result<void> decideFromPhone(std::uint64_t message, bool send, std::string_view device) = 0;

  // The rest refuse at once unless an implementation provides them.
  virtual Result<TaskFacts> taskFacts(std::string_view task);
  virtual Result<TaskOffer::Undone> undoFromPhone(std::string_view task);
  virtual Result<void> typeFromPhone(std::string_view target, std::string_view question, std::int64_t key,
                                     std::string_view text);
  // Each choice's key and whether it is ticked on the Mac now.
  virtual Result<std::map<std::int64_t, bool>> ticksFromPhone(std::string_view target, std::string_view question);
  // Whether the choice is ticked after the toggle.
  virtual Result<bool> toggleFromPhone(std::string_view target, std::string_view question, std::int64_t key);
  virtual Result<void> submitFromPhone(std::string_view target, std::string_view question);
  virtual Result<void> stopFromPhone(std::string_view target);
  virtual Result<void> retryFromPhone(std::string_view task);
  virtual Result<TaskDiff> diffFromPhone(std::string_view task, std::string_view path);
};

}  // namespace VornShared
