// The inbox: the service's one picture of the agents it watches, one entry
// per agent keyed by (origin, pane id), with the question each waits on.
// It gives every question an id that lasts while the same question stays
// on screen, keeps the ratings, explanations and what the agent said
// attached across re-reads, and holds the claims, read marks, alerts and
// standing allowances.
//
// Pure state: no pane server, no programs, no sleeping, no files of its
// own; only the undo check that the rules are given looks at the folders a
// command changes (the service's answers from a cache kept 30 s, else
// counted), which is why the service rates a new question before it takes
// "inbox lock" (`rated_outside`); a question that comes rated keeps its
// rating. The service keeps the one inbox behind "inbox lock" and holds it
// for single calls only. What the listing shows is made once after each change and
// shared until the next (`listing`), so a listing holds the lock only to
// take a pointer. Whoever must act on changes (the allowance loop, the
// model's rating and explaining loops) hears of each one through
// `on_change` instead of looking again and again.
//
//   inbox::Inbox in;                                  // real clock, rule ratings
//   in.upsert(panex::Origin::Yours, agent, parsed);   // a fresh reading
//   for (const auto& e : in.listed()) ...             // what the app sees, in order
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "allow/allow.h"
#include "base/clock/clock.h"
#include "explain/explain.h"
#include "inbox/entry.h"
#include "panex/records.h"
#include "question/question.h"
#include "risk/risk.h"
#include "risk/rules/place.h"
#include "sync/sync.h"

namespace inbox {

// Orders by origin ("yours", "vorn", "elsewhere"), then pane id byte by byte.
struct Key {
  panex::Origin origin;
  std::string pane_id;
  auto operator<=>(const Key&) const = default;
};

// How a fresh question gets its first rating and explanation.
using Rate = std::function<std::optional<risk::Risk>(const question::Question&, const allow::Folder&)>;
struct Rules {
  Rate assess;
  std::function<std::optional<explain::Explanation>(const question::Question&, const allow::Folder&)> explain;
  allow::ReadTest reads;

  // The risk rules' rating and read test, with the home folder from HOME;
  // `undo` says why undo could not bring back a change at a path (empty: it
  // never objects).
  static Rules standard(risk::rules::UndoCheck undo = {});
};

// Why a claim or an allowance was refused; the words are the failure codes.
enum class Refusal { stale, answered };
std::string_view word(Refusal refusal);
using AllowRefusal = std::variant<Refusal, allow::Refusal>;

// A standing allowance made or found by `allow`, and the key to press now.
struct Allowing {
  allow::Allowance allowance;
  std::uint8_t key = 0;
  bool is_new = false;
};

// One automatic answer the allowance loop should give now.
struct Due {
  std::string target;
  std::string question;   // its id
  std::string allowance;  // the covering allowance's id
  allow::Same same;
  std::uint8_t key = 0;  // the plain Yes
};

// A waiting question that only asks to read, which may be allowed at once.
struct Read {
  std::string target;
  std::string question;
  std::uint8_t key = 0;
  std::string command;  // empty when none
};
// {"target", "question", "key", "command"}.
void to_json(nlohmann::json& out, const Read& read);

// The listing as the last change left it: the shown entries in order (each
// `waited_ms` as of its own last change), how many need the person and the
// reads waiting among them.
struct Listing {
  std::vector<Entry> entries;
  std::size_t waiting = 0;
  std::vector<Read> reads;
};

class Inbox {
 public:
  Inbox();  // the real clock and the standard rules, without an undo check
  Inbox(clocks::Clock& clock, Rules rules);

  const std::string& run_id() const { return run_id_; }
  const std::map<Key, Entry>& entries() const { return entries_; }
  const std::set<std::string>& rated() const { return rated_; }
  bool explaining() const { return explaining_; }
  const Rules& rules() const { return rules_; }

  // Filling. `upsert` refreshes (or adds) the agent's entry from a reading;
  // `set_question` stores what an existing entry's screen now shows.
  void upsert(panex::Origin origin, const panex::Agent& agent, std::optional<question::Question> question);
  void set_question(panex::Origin origin, std::string_view pane_id, std::optional<question::Question> question);
  // Removes every entry of the origin whose pane is not live.
  void retain_panes(panex::Origin origin, const std::vector<std::string>& live);
  // Removes one entry whose agent left.
  void remove(panex::Origin origin, std::string_view pane_id);
  // The question with the inbox's id: the old id while the same question
  // stays unclaimed on screen, else a new one.
  std::optional<question::Question> identify(const Key& key, std::optional<question::Question> question);
  // The question with the rating and explanation it keeps, else fresh ones.
  question::Question with_risk(const Key& key, question::Question question, const allow::Folder& folder) const;
  // Whether a reading of the entry's question would keep the rating the
  // inbox holds: the same question, unclaimed and already rated.
  bool keeps_rating(const Key& key, const question::Question& question) const;

  // Finding. `find` takes a target, else the pane id of an agent of the
  // person's own pane server; `has` takes targets only.
  const Entry* find(std::string_view target) const;
  Entry* find_mut(std::string_view target);
  const Entry* get(panex::Origin origin, std::string_view pane_id) const;
  bool has(std::string_view target) const;

  // Answering. `claim` gives the claim it replaced; `release` puts that
  // back while the claim is still on `question_id`.
  std::expected<std::optional<std::string>, Refusal> claim(std::string_view target, std::string_view question_id);
  void release(std::string_view target, std::string_view question_id, std::optional<std::string> previous);
  bool mark_read(std::string_view target);

  // Listing: hidden agents are left out of all five.
  std::shared_ptr<const Listing> listing() const;
  // How long each of the listing's entries has waited by now.
  std::vector<std::uint64_t> waited(const Listing& listing) const;
  std::vector<Entry> listed() const;
  std::size_t waiting_count() const;
  std::size_t count(panex::Origin origin) const;
  // Entries that have needed the person for `threshold_secs` and were not
  // alerted in this wait; they are marked alerted.
  std::vector<Entry> take_due_for_alert(std::optional<std::uint64_t> threshold_secs);
  void hide(std::string name);
  void unhide(std::string_view name);

  // Results of the model loops.
  bool set_risk(std::string_view question_id, risk::Risk risk);
  void note_rated(std::string_view question_id);
  bool set_explain(std::string_view question_id, explain::Explanation explanation);
  void set_explaining(bool on);

  // Standing allowances.
  std::expected<Allowing, AllowRefusal> allow(std::string_view target, std::string_view question_id);
  bool revoke(std::string_view allowance_id);
  std::vector<Due> due_allowed() const;
  // When the first covered question that waits out the quiet time after an
  // automatic answer becomes due; none when no question waits so.
  std::optional<clocks::Steady> next_allowed_at() const;
  // `gone`: the question left the screen after the answer.
  void note_allowed(const Due& due, bool gone);
  std::vector<Read> reads_waiting(const std::vector<Entry>& entries) const;

  // `hear` is called after every change, under the caller's hold of the
  // inbox, so it must not block or touch the inbox; each one given is called.
  void on_change(std::function<void()> hear) { hearers_.push_back(std::move(hear)); }

 private:
  // The question as read in under the key: identity, rating, explanation.
  // The entry's question that a reading of it stays: the same one, unclaimed.
  const question::Question* kept_question(const Key& key, const question::Question& question) const;
  std::optional<question::Question> take_in(const Key& key, std::optional<question::Question> question,
                                            const allow::Folder& folder);
  bool hidden(const Entry& entry) const { return hidden_.contains(entry.target); }
  std::uint64_t waited_ms(const Entry& entry) const;
  std::uint64_t wall_seconds() const;
  Entry* find_entry(std::string_view target);
  Entry* question_holder(std::string_view question_id);
  void changed() {
    for (const auto& hear : hearers_) hear();
  }
  // Every change goes through here: the listing is made afresh on its next look.
  void drop_listing() {
    listing_.reset();
    changed();
  }

  clocks::Clock* clock_;
  Rules rules_;
  std::string run_id_;
  std::map<Key, Entry> entries_;
  std::set<std::string> rated_;
  std::uint64_t question_count_ = 0;
  std::set<std::string, std::less<>> hidden_;
  std::uint64_t allowance_count_ = 0;
  bool explaining_ = false;
  mutable std::shared_ptr<const Listing> listing_;
  std::vector<std::function<void()>> hearers_;
};

// The reading with its first rating made before "inbox lock" is held
// again, where the rating's undo check may count a folder's files: the
// lock is taken only to see whether the inbox keeps a rating for it (then
// it comes back as it was) and to copy the rules. `upsert` takes it with
// the agent's folder; without one, as for `set_question`, the entry's own.
std::optional<question::Question> rated_outside(locks::Named<Inbox>& inbox, const Key& key,
                                                std::optional<question::Question> question,
                                                const allow::Folder& folder);
std::optional<question::Question> rated_outside(locks::Named<Inbox>& inbox, const Key& key,
                                                std::optional<question::Question> question);

}  // namespace inbox
