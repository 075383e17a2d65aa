/*
 * Turns readings of each agent's screen into stored entries, and those into a sorted listing. A
 * reading passes through take_in, which settles the question's id first, because the step that
 * keeps an old rating and explanation finds them by that id. A claim is stored on the same entry
 * and makes the next reading of that question count as new. Changes to what is shown drop the
 * cached listing and so tell the hearers; the next reader builds it again.
 */
#include "inbox/inbox.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/env/env.h"
#include "common/failure_code.h"
#include "explain_rules/explain_rules.h"
#include "inbox/internal/run_id.h"
#include "risk_rating/risk_rating.h"

namespace inbox {

using question::Question;

// The rating function owns the undo check, so the copy that rated_in takes stays usable after the
// lock is let go. HOME is looked up at each explanation, not once here.
Rules Rules::standard(risk::rules::UndoCheck undo) {
  return Rules{[undo = std::move(undo)](const Question& q, const allow::Folder& folder) {
                 return risk::assess_with(q, folder, undo);
               },
               [](const Question& q, const allow::Folder& folder) {
                 return explain::rules::explain_with(q, folder, env::process().get("HOME"));
               },
               allow::rule_reads()};
}

std::string_view word(Refusal refusal) {
  return refusal == Refusal::answered ? failure_code::answered : failure_code::stale;
}

void to_json(nlohmann::json& out, const Read& read) {
  out = {{"target", read.target}, {"question", read.question}, {"key", read.key}, {"command", read.command}};
}

Inbox::Inbox() : Inbox(clocks::real(), Rules::standard()) {}

Inbox::Inbox(clocks::Clock& clock, Rules rules)
    : clock_(&clock), rules_(std::move(rules)), run_id_(make_run_id(clock.wall())) {}

std::uint64_t Inbox::waited_ms(const Entry& entry) const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - entry.since).count());
}

std::uint64_t Inbox::wall_seconds() const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_->wall().time_since_epoch()).count();
  // A time before the clock's epoch would turn into a huge number in the unsigned cast, so it
  // counts as 0.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Filling

std::optional<Question> Inbox::identify(const Key& key, std::optional<Question> question) {
  if (!question) return std::nullopt;
  const Question* kept = kept_question(key, *question);
  // The counter rises before use and is not reset: the first new question of a run ends in -q1,
  // the next in -q2.
  question->id = kept ? kept->id : fmt::format("{}-q{}", run_id_, ++question_count_);
  // What the agent said before asking stays as first read: Claude Code
  // blinks the bullet of the call it asks about, and a re-read in the dark
  // phase finds no said line, which is no change of the question.
  if (kept) question->said = kept->said;
  return question;
}

const Question* Inbox::kept_question(const Key& key, const Question& question) const {
  // Once claimed, the same question read again is a new question.
  const Entry* old = get(key.origin, key.pane_id);
  // The claim holds the id that was answered. With both question and claim at q3, the next reading
  // gets q4; the claim still says q3, so readings after that keep q4.
  const bool kept =
      old && old->question && old->question->id != old->claim && Question::same_question(*old->question, question);
  return kept ? &*old->question : nullptr;
}

bool Inbox::keeps_rating(const Key& key, const Question& question) const {
  const Question* kept = kept_question(key, question);
  return kept && kept->risk;
}

Question Inbox::with_risk(const Key& key, Question question, const allow::Folder& folder) const {
  const Entry* entry = get(key.origin, key.pane_id);
  // Needs the id that identify gave. A question read again after its claim has a new id, finds no
  // match and is rated afresh.
  const Question* old = entry && entry->question && entry->question->id == question.id ? &*entry->question : nullptr;
  // The stored rating wins over one that came with the reading, so a set_risk result that landed
  // while the reading was rated outside the lock is not overwritten.
  if (old && old->risk)
    question.risk = old->risk;
  else if (!question.risk)
    question.risk = rules_.assess(question, folder);
  if (!explaining_)
    question.explain.reset();
  else
    question.explain = old && old->explain ? old->explain : rules_.explain(question, folder);
  return question;
}

std::optional<Question> Inbox::take_in(const Key& key, std::optional<Question> question, const allow::Folder& folder) {
  question = identify(key, std::move(question));
  if (question) question = with_risk(key, std::move(*question), folder);
  return question;
}

// Builds a whole new entry, then carries over from the old one what a reading can't tell. Two
// tests run side by side: a changed entry starts its wait again, while `same` only decides whether
// the cached listing may stand. A renamed agent, for instance, keeps its wait but still drops the
// listing.
void Inbox::upsert(panex::Origin origin, const panex::Agent& agent, std::optional<Question> question) {
  const Key key{origin, agent.pane_id};
  question = take_in(key, std::move(question), agent.cwd);

  Entry fresh{.origin = origin,
              .pane_id = agent.pane_id,
              .target = agent.name.value_or(agent.pane_id),
              .kind = agent.agent,
              .cwd = agent.cwd,
              .reported = agent.agent_status,
              .question = std::move(question),
              .seen_seq = agent.completion_seq};
  const auto old = entries_.find(key);
  // take_in has already put back the old id and any kept rating, so these can't make a re-read
  // question look different.
  const bool changed = old == entries_.end() || old->second.reported != fresh.reported ||
                       old->second.question != fresh.question || old->second.seen_seq != fresh.seen_seq;
  // A re-reading that finds the entry as it was keeps the listing: the
  // quiet sweeps re-read every agent each second.
  bool same =
      !changed && old->second.target == fresh.target && old->second.kind == fresh.kind && old->second.cwd == fresh.cwd;
  std::optional<allow::Same> paused_before;
  if (old != entries_.end()) {
    Entry& before = old->second;
    paused_before = before.paused;
    same = same && before.unread == (fresh.reported == panex::AgentState::Done && before.read_seq != fresh.seen_seq);
    fresh.read_seq = before.read_seq;
    // Without the claim carried over, the next reading could not tell that this question was
    // answered and would keep its id.
    fresh.claim = before.claim;
    // Another kind of agent in the pane starts without the allowances of
    // the one before.
    if (before.kind == fresh.kind) {
      fresh.allowances = std::move(before.allowances);
      fresh.allowed = std::move(before.allowed);
      fresh.paused = std::move(before.paused);
    }
    if (!changed) {
      fresh.since = before.since;
      fresh.alerted = before.alerted;
    }
  }
  if (changed) fresh.since = clock_->now();
  fresh.waited_ms = waited_ms(fresh);
  // A finish stays unread until mark_read copies its number: with read_seq at 7, Done at 7 is read
  // and Done at 8 is unread.
  fresh.unread = fresh.reported == panex::AgentState::Done && fresh.read_seq != fresh.seen_seq;

  Entry& stored = entries_.insert_or_assign(key, std::move(fresh)).first->second;
  stored.unpause_unless(stored.question);
  // The pause is compared here because unpause_unless may have altered an otherwise unchanged
  // entry. The entry is stored by now, before the hearers are called.
  if (!same || stored.paused != paused_before) drop_listing();
}

void Inbox::set_question(panex::Origin origin, std::string_view pane_id, std::optional<Question> question) {
  drop_listing();
  const Key key{origin, std::string(pane_id)};
  const auto at = entries_.find(key);
  if (at == entries_.end()) return;
  Entry& entry = at->second;
  question = take_in(key, std::move(question), entry.cwd);
  entry.unpause_unless(question);
  // An equal question leaves `since` and `alerted` alone, so a re-read neither restarts the wait
  // nor brings a second alert.
  if (entry.question == question) return;
  entry.question = std::move(question);
  entry.since = clock_->now();
  entry.waited_ms = 0;
  entry.alerted = false;
}

// An empty `live` removes all entries of the origin, so pass only a list that was really read.
// Other origins are left alone.
void Inbox::retain_panes(panex::Origin origin, const std::vector<std::string>& live) {
  const auto gone = std::erase_if(entries_, [&](const auto& item) {
    return item.first.origin == origin && std::ranges::find(live, item.first.pane_id) == live.end();
  });
  if (gone > 0) drop_listing();
}

void Inbox::remove(panex::Origin origin, std::string_view pane_id) {
  drop_listing();
  entries_.erase(Key{origin, std::string(pane_id)});
}

// Finding

const Entry* Inbox::find(std::string_view target) const {
  // Two passes, so that a target wins over an equal pane id wherever the two entries stand in the
  // map.
  for (const auto& [key, entry] : entries_)
    if (entry.target == target) return &entry;
  for (const auto& [key, entry] : entries_)
    if (key.origin == panex::Origin::Yours && key.pane_id == target) return &entry;
  return nullptr;
}

// The caller may write through the pointer, which the cached copy in the listing would not show,
// so the listing is dropped up front, even when nothing is found.
Entry* Inbox::find_mut(std::string_view target) {
  drop_listing();
  return const_cast<Entry*>(std::as_const(*this).find(target));
}

const Entry* Inbox::get(panex::Origin origin, std::string_view pane_id) const {
  const auto at = entries_.find(Key{origin, std::string(pane_id)});
  return at == entries_.end() ? nullptr : &at->second;
}

bool Inbox::has(std::string_view target) const {
  return std::ranges::any_of(entries_, [&](const auto& item) { return item.second.target == target; });
}

Entry* Inbox::find_entry(std::string_view target) {
  for (auto& [key, entry] : entries_)
    if (entry.target == target) {
      drop_listing();
      return &entry;
    }
  return nullptr;
}

Entry* Inbox::question_holder(std::string_view question_id) {
  for (auto& [key, entry] : entries_)
    if (entry.question && entry.question->id == question_id) return &entry;
  return nullptr;
}

// Answering

std::expected<std::optional<std::string>, Refusal> Inbox::claim(std::string_view target, std::string_view question_id) {
  Entry* entry = find_mut(target);
  if (!entry) return std::unexpected(Refusal::stale);
  // Tested before the question, as the screen may already hold the next one: a second answer to q3
  // is then refused as answered, not stale, though the entry is at q4.
  if (entry->claim == question_id) return std::unexpected(Refusal::answered);
  if (!entry->question || entry->question->id != question_id) return std::unexpected(Refusal::stale);
  return std::exchange(entry->claim, std::string(question_id));
}

void Inbox::release(std::string_view target, std::string_view question_id, std::optional<std::string> previous) {
  Entry* entry = find_mut(target);
  // When another claim has come since, putting `previous` back would wipe it out, so nothing
  // happens.
  if (entry && entry->claim == question_id) entry->claim = std::move(previous);
}

bool Inbox::mark_read(std::string_view target) {
  Entry* entry = find_entry(target);
  if (!entry) return false;
  entry->read_seq = entry->seen_seq;
  entry->unread = false;
  return true;
}

// Listing

std::shared_ptr<const Listing> Inbox::listing() const {
  if (listing_) return listing_;
  auto made = std::make_shared<Listing>();
  for (const auto& [key, entry] : entries_)
    if (!hidden(entry)) made->entries.push_back(entry);
  auto rank = [](const Entry& e) { return e.needs_you() ? 0 : e.reported == panex::AgentState::Done ? 1 : 2; };
  // Those that need the person come first, then finished agents, then the rest. Within a rank the
  // earliest `since` leads and the target settles ties.
  std::ranges::stable_sort(made->entries, [&](const Entry& a, const Entry& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (a.since != b.since) return a.since < b.since;
    return a.target < b.target;
  });
  made->waiting = std::ranges::count_if(made->entries, &Entry::needs_you);
  made->reads = reads_waiting(made->entries);
  listing_ = std::move(made);
  return listing_;
}

// The waits stored in a shared listing are as old as their entries' last change, so they are
// worked out again from `since`, in the same order as the entries.
std::vector<std::uint64_t> Inbox::waited(const Listing& listing) const {
  std::vector<std::uint64_t> out;
  out.reserve(listing.entries.size());
  for (const auto& entry : listing.entries) out.push_back(waited_ms(entry));
  return out;
}

std::vector<Entry> Inbox::listed() const {
  const auto shown = listing();
  std::vector<Entry> out = shown->entries;
  for (auto& entry : out) entry.waited_ms = waited_ms(entry);
  return out;
}

std::size_t Inbox::waiting_count() const { return listing()->waiting; }

std::size_t Inbox::count(panex::Origin origin) const {
  return std::ranges::count_if(entries_,
                               [&](const auto& item) { return item.first.origin == origin && !hidden(item.second); });
}

std::vector<Entry> Inbox::take_due_for_alert(std::optional<std::uint64_t> threshold_secs) {
  std::vector<Entry> due;
  if (!threshold_secs) return due;
  for (auto& [key, entry] : entries_) {
    if (hidden(entry) || entry.alerted || !entry.needs_you()) continue;
    // Compares whole seconds: with a threshold of 60, a wait of 59,999 ms counts as 59 and is
    // passed over, while 60,000 ms is due.
    if (waited_ms(entry) / 1000 < *threshold_secs) continue;
    drop_listing();
    entry.alerted = true;
    due.push_back(entry);
    due.back().waited_ms = waited_ms(entry);
  }
  return due;
}

// The name needs no entry, so an agent that appears later with this target is hidden from the
// start.
void Inbox::hide(std::string name) {
  drop_listing();
  hidden_.insert(std::move(name));
}

void Inbox::unhide(std::string_view name) {
  drop_listing();
  if (auto found = hidden_.find(name); found != hidden_.end()) hidden_.erase(found);
}

// Model results

bool Inbox::set_risk(std::string_view question_id, risk::Risk risk) {
  // A result that comes after its question was claimed and read again finds no holder and is
  // discarded, since the new reading has another id.
  Entry* entry = question_holder(question_id);
  if (!entry) return false;
  drop_listing();
  entry->question->risk = std::move(risk);
  return true;
}

void Inbox::note_rated(std::string_view question_id) {
  // Forgetting the ids that no entry holds any more keeps the set from growing with each question
  // of the run.
  std::erase_if(rated_, [&](const std::string& id) { return !question_holder(id); });
  if (question_holder(question_id)) rated_.emplace(question_id);
  // Not in the listing, but a covered command may now be answered.
  changed();
}

bool Inbox::set_explain(std::string_view question_id, explain::Explanation explanation) {
  Entry* entry = question_holder(question_id);
  if (!entry) return false;
  drop_listing();
  entry->question->explain = std::move(explanation);
  return true;
}

void Inbox::set_explaining(bool on) {
  drop_listing();
  explaining_ = on;
  for (auto& [key, entry] : entries_) {
    if (!entry.question) continue;
    auto& explanation = entry.question->explain;
    // Off clears all explanations; on fills only the gaps, so one from set_explain stays.
    if (!on)
      explanation.reset();
    else if (!explanation)
      explanation = rules_.explain(*entry.question, entry.cwd);
  }
}

namespace {

// Copies what the rating needs under the lock, then rates after letting it go. The inbox may
// change in between; with_risk settles that when the question is stored, preferring a rating the
// inbox holds by then.
std::optional<Question> rated_in(locks::Named<Inbox>& inbox, const Key& key, std::optional<Question> question,
                                 const std::optional<allow::Folder>& given) {
  if (!question) return question;
  struct Rating {
    Rate rate;
    allow::Folder folder;
  };
  auto rating = inbox.with([&](const Inbox& in) -> std::optional<Rating> {
    if (in.keeps_rating(key, *question)) return std::nullopt;
    if (given) return Rating{in.rules().assess, *given};
    const Entry* entry = in.get(key.origin, key.pane_id);
    if (!entry) return std::nullopt;  // set_question drops it
    return Rating{in.rules().assess, entry->cwd};
  });
  if (rating && rating->rate) question->risk = rating->rate(*question, rating->folder);
  return question;
}

}  // namespace

std::optional<Question> rated_outside(locks::Named<Inbox>& inbox, const Key& key, std::optional<Question> question,
                                      const allow::Folder& folder) {
  return rated_in(inbox, key, std::move(question), folder);
}

std::optional<Question> rated_outside(locks::Named<Inbox>& inbox, const Key& key, std::optional<Question> question) {
  return rated_in(inbox, key, std::move(question), std::nullopt);
}

}  // namespace inbox
