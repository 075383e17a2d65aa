// The app executable's notification sink, which the app model holds weakly,
// and the steps the notification plan hands it after each poll.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornKit {

// A notification for one agent that waits for the person.
struct Notice {
  struct Choice {
    std::int64_t key = 0;  // as the service numbers it
    std::string title;
    bool typed = false;  // the action takes text from the person
    bool operator==(const Choice&) const = default;
  };

  std::string agent;  // the entry's id; it names the notification
  std::string target;
  std::string question;  // "" when the entry has no parsed question
  std::string title;
  std::string body;
  std::vector<Choice> choices;
  bool reminder = false;
  bool operator==(const Notice&) const = default;
};

// Show this notice (replacing the agent's earlier one), or withdraw the agent's.
struct NoticeStep {
  struct Remove {
    std::string agent;
    bool operator==(const Remove&) const = default;
  };
  std::variant<Notice, Remove> step;

  static NoticeStep post(Notice notice) { return {std::move(notice)}; }
  static NoticeStep remove(std::string agent) { return {Remove{std::move(agent)}}; }
  bool operator==(const NoticeStep&) const = default;
};

class Notifying {
 public:
  virtual ~Notifying() = default;
  // One pass's steps, in order. A picked action answers through
  // AppModel::answerFromNotification with the notice's agent and question.
  virtual void apply(const std::vector<NoticeStep>& steps) = 0;
  // Whether the app shows notifications itself; the service then posts none.
  virtual bool notifies() const = 0;
  // A one-off notice under `id`, optionally tied to an agent.
  virtual void tell(const std::string& title, const std::string& body, const std::string& id,
                    const std::optional<std::string>& agent) {
    (void)title, (void)body, (void)id, (void)agent;
  }
  // A reminder under `id`, optionally tied to a task.
  virtual void remind(const std::string& title, const std::string& body, const std::string& id,
                      const std::optional<std::string>& task) {
    (void)title, (void)body, (void)id, (void)task;
  }
};

}  // namespace VornKit
