// Inbox entries for the Mac room's tests: an agent that asks, with its
// choices, and one in a given state; and a task w1 finished.
#pragma once

#include "vornshared/models/entry.h"
#include "vornshared/models/task.h"

#include <optional>
#include <string>
#include <vector>

namespace VornSharedTest {

inline VornShared::Choice choice(std::int64_t key, std::string label,
                                 VornShared::ChoiceKind kind = VornShared::ChoiceKind::answer, bool declines = false,
                                 bool lasting = false, std::optional<bool> ticked = std::nullopt) {
  VornShared::Choice made;
  made.key = key;
  made.label = std::move(label);
  made.kind = kind;
  made.declines = declines;
  made.lasting = lasting;
  made.ticked = ticked;
  return made;
}

// A claude agent that waits on "Run the tests?", Yes or No by default.
inline VornShared::Entry asking(std::string target, std::string id,
                                std::vector<VornShared::Choice> choices = {
                                    choice(1, "Yes"), choice(2, "No", VornShared::ChoiceKind::answer, true)}) {
  VornShared::Entry entry;
  entry.paneId = "%3";
  entry.target = std::move(target);
  entry.kind = "claude";
  entry.reported = VornShared::AgentState::blocked;
  entry.needsYou = true;
  entry.project = "shop";
  VornShared::Question question;
  question.id = std::move(id);
  question.prompt = "Run the tests?";
  question.choices = std::move(choices);
  entry.question = std::move(question);
  return entry;
}

inline VornShared::Entry agent(std::string target, VornShared::AgentState state, std::string kind = "claude") {
  VornShared::Entry entry;
  entry.paneId = "%4";
  entry.target = std::move(target);
  entry.kind = std::move(kind);
  entry.reported = state;
  return entry;
}

inline VornShared::TaskRecap finished(std::string id, bool failed = false) {
  VornShared::TaskRecap recap;
  recap.taskId = std::move(id);
  recap.agent = "w1";
  recap.folder = "/home/pat/shop/";
  recap.state = VornShared::TaskRecap::State::done;
  recap.line = "Fixed the cart";
  recap.changed = 45;
  recap.undo = true;
  recap.failed = failed;
  return recap;
}

}  // namespace VornSharedTest
