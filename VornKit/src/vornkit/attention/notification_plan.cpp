/*
 * Compares the current entries with what was posted for each agent and returns the steps that
 * bring the notices up to date. The record in posted_ changes along with the steps, so a caller
 * must keep the changed plan and apply the steps it got, in order.
 */
#include "vornkit/attention/notification_plan.h"

#include "vornkit/inbox/held.h"
#include "vornshared/words/localized.h"

#include <set>

namespace VornKit {

using VornShared::ChoiceKind;
using VornShared::Confidence;
using VornShared::Entry;
using VornShared::L;

namespace {

// Waited at least the threshold; a threshold too large for milliseconds is never reached.
bool due(const Entry& entry, std::uint64_t threshold) {
  constexpr std::uint64_t most = UINT64_MAX / 1000;
  return threshold <= most && entry.waitedMs >= threshold * 1000;
}

std::vector<Notice::Choice> actions(const Entry& entry) {
  const auto& question = entry.question;
  // Buttons are offered only when the question was read with certainty and takes a single answer.
  if (!question || question->confidence != Confidence::certain || (question->ask && question->ask->severalAnswers))
    return {};
  std::vector<Notice::Choice> out;
  for (const auto& choice : question->choices) {
    if (choice.kind == ChoiceKind::chat) continue;
    if (choice.kind == ChoiceKind::typed)
      out.push_back({choice.key, L("Reply"), true});
    else
      out.push_back({choice.key, std::to_string(choice.key) + ". " + choice.label, false});
  }
  return out;
}

}  // namespace

Notice NotificationPlan::notice(const Entry& entry, bool reminder) {
  std::string who = name(entry);
  bool readable = entry.question && entry.question->confidence == Confidence::certain;
  return Notice{.agent = entry.id(),
                .target = entry.target,
                .question = entry.question ? entry.question->id : "",
                .title = reminder ? L("%@ is still waiting", {who}) : L("%@ needs you", {who}),
                .body = readable ? entry.question->headline() : L("Open the terminal to answer"),
                .choices = actions(entry),
                .reminder = reminder};
}

std::vector<NoticeStep> NotificationPlan::steps(const std::vector<Entry>& entries,
                                                std::optional<std::uint64_t> threshold, VornShared::Date now,
                                                bool holding) {
  std::set<std::string> seen;
  std::vector<NoticeStep> out;
  if (threshold) {
    for (const auto& entry : entries) {
      if (!entry.needsYou) continue;
      std::string id = entry.id();
      seen.insert(id);
      std::string key = entry.question ? entry.question->id : "";
      auto found = posted_.find(id);
      // The same question still waits, so the only step left is its one reminder. While holding,
      // reminded stays false, and the reminder goes out at a later call instead of being lost.
      if (found != posted_.end() && found->second.question == key) {
        auto since = std::chrono::duration<double>(now - found->second.at).count();
        if (!holding && !found->second.reminded && since >= reminderAfter) {
          found->second.reminded = true;
          out.push_back(NoticeStep::post(notice(entry, true)));
        }
        continue;
      }
      // A record found here belongs to an earlier question. If the new one can't be posted yet,
      // the old notice is withdrawn; otherwise the new post overwrites the record without a remove
      // step.
      if (!due(entry, *threshold) || holding) {
        if (found != posted_.end()) {
          posted_.erase(found);
          out.push_back(NoticeStep::remove(id));
        }
        continue;
      }
      posted_[id] = Posted{key, now, false};
      out.push_back(NoticeStep::post(notice(entry, false)));
    }
  }
  // Withdraws notices for agents that left the list or no longer need the person. Without a
  // threshold seen is empty, so everything posted goes.
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    out.push_back(NoticeStep::remove(it->first));
    it = posted_.erase(it);
  }
  return out;
}

}  // namespace VornKit
