// The loop's steps over the moved agents: following their states, carrying
// answers across a pause, the run-time cap.
#include <fmt/format.h>

#include <cstdio>

#include "base/utf8/utf8.h"
#include "cloud/host_moved/host_moved.h"
#include "cloud/resume/resume.h"

namespace cloud::host_moved {

using host::HostCore;
using host::member_at;
using host::text_at;
using Json = nlohmann::json;

namespace {

const Json* entry_of(const Json& inbox, const std::string& target) {
  const Json& entries = member_at(inbox, "entries");
  if (!entries.is_array()) return nullptr;
  for (const auto& entry : entries)
    if (text_at(entry, "target") == target) return &entry;
  return nullptr;
}

bool needs_you(const Json& entry) { return member_at(entry, "needs_you") == true; }

std::string next_state(const Json& entry, const std::string& was) {
  const auto reported = text_at(entry, "reported");
  std::string state;
  if (needs_you(entry)) {
    state = "waiting";
  } else if (reported == "working") {
    state = "working";
  } else {
    state = was == "starting" ? "starting" : "working";
  }
  if (was != "starting" && (reported == "idle" || reported == "done") && !needs_you(entry)) state = "idle";
  return state;
}

// One change of the agent with that target, saved and flagged.
void change_agent(HostCore& core, const std::string& target, const std::function<void(moved::Agent&)>& change) {
  core.with_moved([&](moved::Book& book) {
    if (auto* agent = book.agent_mut(target)) change(*agent);
  });
}

}  // namespace

std::string answered_text(const moved::Answer& answer) {
  // The prompt and the label came from a phone.
  return utf8::without_controls(utf8::lossy(fmt::format(
      "Vorn Cloud paused while you waited for the user and has just started again. The user has answered your "
      "question \"{}\": \"{}\". Carry on from there; if you need to run that step again, do.",
      answer.prompt, answer.label)));
}

void follow(HostCore& core, const room::Room& room, const Json& inbox) {
  const int64_t now = core.now();
  auto book = core.moved.lock();
  bool changed = false;
  for (auto& away : book->aways) {
    for (auto& agent : away.agents) {
      if (!agent.live()) continue;
      const Json* entry = entry_of(inbox, agent.target);
      if (entry == nullptr) continue;
      if (auto state = next_state(*entry, agent.state); state != agent.state) {
        agent.state = std::move(state);
        changed = true;
      }
      if (agent.state != "waiting") continue;
      auto question_id = text_at(member_at(*entry, "question"), "id");
      if (!question_id || (agent.question && agent.question->question_id == *question_id)) continue;
      if (auto offer = room.offered(*question_id)) {
        agent.question = moved::Kept{*question_id, std::move(*offer), now};
        changed = true;
      }
    }
  }
  if (changed) core.save_moved(*book);
}

void carry(HostCore& core, const Json& inbox, int64_t elapsed_s) {
  const int64_t now = core.now();
  const auto aways = core.moved.with([](const moved::Book& book) { return book.aways; });
  for (const auto& away : aways) {
    for (const auto& agent : away.agents) {
      if (!agent.live()) continue;
      const Json* entry = entry_of(inbox, agent.target);
      if (entry == nullptr) continue;
      if (!agent.answer) {
        if (!agent.question || elapsed_s < 120 || elapsed_s > 129 || !core.resumed) continue;
        (void)core.local("agent.type", Json{{"target", agent.target}, {"text", resume::paused_text}});
        change_agent(core, agent.target, [](moved::Agent& a) { a.question.reset(); });
        continue;
      }
      const moved::Answer& answer = *agent.answer;
      if (elapsed_s < 10 || answer.told_at) {
        const Json& question = member_at(*entry, "question");
        if (!needs_you(*entry)) continue;
        auto question_id = text_at(question, "id");
        auto key = moved::carried_key(answer, question, now);
        if (!question_id || !key) continue;
        auto pressed =
            core.local("inbox.answer", Json{{"target", agent.target}, {"question", *question_id}, {"key", *key}});
        if (pressed) change_agent(core, agent.target, [](moved::Agent& a) { a.answer->pressed = true; });
        continue;
      }
      auto told = core.local("agent.type", Json{{"target", agent.target}, {"text", answered_text(answer)}});
      if (told) change_agent(core, agent.target, [now](moved::Agent& a) { a.answer->told_at = now; });
    }
  }
}

void cap(HostCore& core, int64_t secs) {
  const int64_t now = core.now();
  std::vector<std::pair<std::string, std::vector<std::string>>> capped;
  core.with_moved([&](moved::Book& book) { capped = book.ran(secs, now); });
  std::vector<Json> notices;
  for (const auto& [away_id, targets] : capped) {
    for (const auto& target : targets) (void)core.local("agent.interrupt", Json{{"target", target}});
    auto away = core.moved.with([&](const moved::Book& book) -> std::optional<moved::Away> {
      for (const auto& a : book.aways)
        if (a.away_id == away_id) return a;
      return std::nullopt;
    });
    if (away) {
      (void)report(core, *away, "capped");
      for (const auto& agent : away->agents) {
        if (std::ranges::find(targets, agent.target) == targets.end()) continue;
        notices.push_back(Json{{"kind", "capped"}, {"agent", agent.name}, {"project", agent.project}});
      }
    }
    auto rows = core.moved.with([&](const moved::Book& book) { return book.rows(now); });
    core.tell("moved", Json{{"moved", std::move(rows)}});
  }
  if (notices.empty()) return;
  auto queued = core.notices.lock();
  queued->insert(queued->end(), notices.begin(), notices.end());
}

}  // namespace cloud::host_moved
