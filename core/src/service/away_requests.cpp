// "away.summary" and the away watch's sweep: the looks at the watched
// agents are made first, then the away log is taken for the whole sweep
// or summary.
#include <algorithm>

#include "away/away.h"
#include "inbox/inbox.h"
#include "service/service.h"
#include "session/project.h"
#include "task/task.h"
#include "threads/threads.h"

namespace service {
namespace {

// The question's words, as the away summary shows them.
std::string question_text(const question::Question& q) {
  for (const auto* text : {&q.detail, &q.prompt, &q.subject})
    if (*text && !(*text)->empty()) return **text;
  return "Waiting for an answer";
}

away::Now now_of(const inbox::Entry& entry) {
  if (entry.needs_you()) return away::Now::needs_you;
  switch (entry.reported) {
    case panex::AgentState::Working:
      return away::Now::working;
    case panex::AgentState::Done:
      return away::Now::done;
    case panex::AgentState::Blocked:
      return away::Now::needs_you;
    default:
      return away::Now::idle;
  }
}

}  // namespace

std::vector<inbox::Entry> Service::watched() {
  return inbox_->with([](inbox::Inbox& in) { return in.listed(); });
}

std::vector<away::Look> Service::looks(const std::vector<inbox::Entry>& entries) {
  std::vector<away::Look> out;
  for (const inbox::Entry& entry : entries) {
    away::Look look{entry.target, std::nullopt, std::nullopt, now_of(entry)};
    if (entry.cwd) look.project = session::project_of(*entry.cwd).name;
    if (look.now == away::Now::needs_you && entry.question) look.question = question_text(*entry.question);
    out.push_back(std::move(look));
  }
  return out;
}

// Task recaps aren't built yet, so no task is reported done.
void Service::look_away() {
  const auto entries = watched();
  const auto seen = looks(entries);
  const auto ids = task::ids();
  away::TurnOf turn_of = [&](const std::string& agent) -> std::optional<away::Turn> {
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const inbox::Entry& e) { return e.target == agent; });
    if (entry == entries.end()) return std::nullopt;
    away::Turn turn;
    if (auto about = summary(*entry)) turn.last_said = about->last_said;
    if (entry->cwd) turn.root = session::project_of(*entry->cwd).root;
    return turn;
  };
  const std::uint64_t now = wall_seconds();
  away::shared().with([&](away::Log& log) {
    log.observe(now, seen, {}, turn_of);
    log.keep_tasks(ids);
  });
}

Outcome Service::away_summary(std::uint64_t since) {
  look_away();
  const auto entries = watched();
  std::vector<away::Waiting> waiting;
  std::vector<std::string> working;
  for (const away::Look& look : looks(entries)) {
    if (look.now == away::Now::needs_you) waiting.push_back({look.agent, look.project, look.question.value_or("")});
    if (look.now == away::Now::working) working.push_back(look.agent);
  }
  const std::uint64_t until = wall_seconds();
  auto summary = away::shared().with([&](away::Log& log) { return log.summary(since, until, waiting, working); });
  std::erase_if(summary.waiting, [&](const away::Waiting& w) {
    return std::none_of(entries.begin(), entries.end(), [&](const inbox::Entry& e) { return e.target == w.agent; });
  });
  return nlohmann::json(summary);
}

void Service::watch_away() {
  threads::spawn([self = *this]() mutable {
    for (;;) {
      self.clock_->sleep(std::chrono::seconds(2));
      self.look_away();
    }
  });
}

}  // namespace service
