// The inbox's operations on standing allowances: making one from the
// question in front of the person, taking it back, finding the questions
// the allowance loop should answer and when the next one will be due,
// recording its answers, and picking out
// the waiting questions that only ask to read.
#include <algorithm>

#include <fmt/format.h>

#include "inbox/inbox.h"

namespace inbox {
namespace {

// A quiet time after each automatic answer, while the screen catches up.
constexpr auto kQuietAfterAnswer = std::chrono::seconds(2);

// A command the rules rated waits for the risk model's say. The key tells
// whether the question has a command that isn't blank.
bool awaits_model(const question::Question& q, const allow::Same& same, const std::set<std::string>& rated) {
  return std::holds_alternative<allow::Command>(same.asks) && q.risk && q.risk->source == risk::RiskSource::rules &&
         q.risk->level != risk::RiskLevel::risky && !rated.contains(q.id);
}

}  // namespace

std::expected<Allowing, AllowRefusal> Inbox::allow(std::string_view target, std::string_view question_id) {
  Entry* entry = find_mut(target);
  if (!entry) return std::unexpected(Refusal::stale);
  if (entry->claim == question_id) return std::unexpected(Refusal::answered);
  if (!entry->question || entry->question->id != question_id) return std::unexpected(Refusal::stale);
  const auto key = allow::allowable(*entry->question, entry->origin);
  if (!key) return std::unexpected(key.error());

  allow::Same same = allow::Same::of(*entry->question, entry->cwd);
  if (allow::prompt_only(same)) return std::unexpected(allow::Refusal::prompt_only);
  // The loop must not also answer this question while the handler does.
  entry->paused = same;
  for (const auto& allowance : entry->allowances)
    if (allowance.same == same) return Allowing{allowance, *key, false};

  allow::Allowance made{.id = fmt::format("{}-a{}", run_id_, allowance_count_ + 1),
                        .what = allow::what_of(same),
                        .words = same.words(),
                        .since = wall_seconds(),
                        .same = std::move(same)};
  entry->allowances.push_back(made);
  ++allowance_count_;
  return Allowing{std::move(made), *key, true};
}

bool Inbox::revoke(std::string_view allowance_id) {
  drop_listing();
  for (auto& [key, entry] : entries_)
    if (std::erase_if(entry.allowances, [&](const auto& a) { return a.id == allowance_id; }) > 0) return true;
  return false;
}

std::vector<Due> Inbox::due_allowed() const {
  std::vector<Due> due;
  const auto now = clock_->now();
  for (const auto& [key, entry] : entries_) {
    if (hidden(entry)) continue;
    if (entry.allowed && now - entry.allowed->when < kQuietAfterAnswer) continue;
    const auto cover = entry.covered();
    if (!cover || awaits_model(*entry.question, cover->allowance->same, rated_)) continue;
    due.push_back(Due{entry.target, entry.question->id, cover->allowance->id, cover->allowance->same, cover->key});
  }
  return due;
}

std::optional<clocks::Steady> Inbox::next_allowed_at() const {
  std::optional<clocks::Steady> next;
  const auto now = clock_->now();
  for (const auto& [key, entry] : entries_) {
    if (hidden(entry) || !entry.allowed || now - entry.allowed->when >= kQuietAfterAnswer) continue;
    const auto cover = entry.covered();
    if (!cover || awaits_model(*entry.question, cover->allowance->same, rated_)) continue;
    const auto at = entry.allowed->when + kQuietAfterAnswer;
    if (!next || at < *next) next = at;
  }
  return next;
}

void Inbox::note_allowed(const Due& due, bool gone) {
  Entry* entry = find_mut(due.target);
  if (!entry) return;
  // Pressed, yet the question stayed: it now needs the person.
  if (!gone) entry->paused = due.same;
  const auto allowance = std::ranges::find(entry->allowances, due.allowance, &allow::Allowance::id);
  if (allowance == entry->allowances.end()) return;
  const std::uint64_t at = wall_seconds();
  allowance->used += 1;
  allowance->last_used = at;
  entry->allowed = allow::Allowed{allowance->id, allowance->words, at, clock_->now()};
}

std::vector<Read> Inbox::reads_waiting(const std::vector<Entry>& entries) const {
  std::vector<Read> reads;
  for (const auto& entry : entries) {
    if (!entry.needs_you() || entry.origin == panex::Origin::Elsewhere || !entry.question) continue;
    const auto& q = *entry.question;
    const auto key = allow::once_yes(q);
    if (!key || !allow::only_reads(q, entry.cwd, rules_.reads)) continue;
    reads.push_back(Read{entry.target, q.id, *key, q.command.value_or("")});
  }
  return reads;
}

}  // namespace inbox
