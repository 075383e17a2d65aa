// The cloud marks keeper: marked Claude Code and Codex agents keep going
// on the person's cloud machine while the Mac is away. Marking sends the
// agent's project there; while it works the keeper sends change sets and
// keeps a plan of what would move; when the Mac leaves (the person says
// so, the app says goodbye, or the link is down four minutes) it stops the
// busy marked agents so the cloud machine takes them; later it settles the
// cloud machine's report, leaves notices for the app and types a note into
// an agent's pane when its work came back. The book it keeps is book.h.
//
//   cloud::marks::start(hands, cloud);                  // once, at serve start
//   auto marked = cloud::marks::mark(*hands, target, true);
//   if (marked) threads::spawn([=] { cloud::marks::run_jobs(cloud, marked->jobs); });
//   auto status = cloud::marks::status(cloud);
//
// Thread rule: one keeper per process behind "keeper lock" (`keeper()`).
// Keeper methods change only the keeper and run with the lock held; they
// never call the hands or the cloud side. What they decide to ask of
// either comes back as `Act`s and `Job`s, which the free functions below
// carry out with the lock let go, taking it again only to record results.
// The keeper thread runs a pass every 2 s on the given clock.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "cloud/marks/book.h"
#include "cloud/room/room.h"
#include "sync/sync.h"

namespace cloud::marks {

using room::CallError;

// The most marks kept at once.
inline constexpr size_t kMostMarks = 8;

// What a marked agent is doing by its inbox entry.
enum class Doing { working, waiting, idle, done, gone };
// No entry is gone; `needs_you` true is waiting; `reported` "working" or
// "done"; else idle.
Doing doing_of(const Json* entry);
// The word of the plan: "working", "waiting", "idle" or "done" (gone is "idle").
std::string_view plan_word(Doing doing);
// The first entry of the inbox's "entries" whose target is `target` and
// whose host isn't "cloud".
const Json* entry_of(const Json& inbox, std::string_view target);

// A change set to make of a mark's project.
struct ChangesJob {
  std::string mark_id;
  std::string folder;
  SendBase base;
  std::string slot;
  std::string project;
  std::optional<std::string> fingerprint;  // of the last change set
  uint64_t n = 0;                          // this change set's number
  bool refresh = false;                    // make one even when the fingerprint is the same
  bool operator==(const ChangesJob&) const = default;
};

namespace job {
// Send a newly marked agent's folder to the cloud machine.
struct Send {
  std::string mark_id;
  std::string folder;
  bool operator==(const Send&) const = default;
};
// Hand the plan document to the cloud machine.
struct Plan {
  Json plan;
  bool operator==(const Plan&) const = default;
};
// Free a project's change-set slot, or "plan:" and the device id.
struct Unslot {
  std::string slot;
  bool operator==(const Unslot&) const = default;
};
}  // namespace job

// The work a pass or an app's method hands out, run by `run_jobs`.
using Job = std::variant<job::Send, ChangesJob, job::Plan, job::Unslot>;

// A change set that was made and uploaded.
struct Made {
  std::string fingerprint;
  uint64_t size = 0;
  bool operator==(const Made&) const = default;
};

using Done = std::expected<void, CallError>;
// The send's transfer job id.
using SendResult = std::expected<std::string, CallError>;
// None when the folder didn't change.
using ChangesResult = std::expected<std::optional<Made>, CallError>;

// How the keeper acts on the Mac's agents (the service's `MarkHands`).
class Hands {
 public:
  virtual ~Hands() = default;
  // The inbox as `inbox.list` answers it; none when it couldn't be read.
  virtual std::optional<Json> inbox() = 0;
  // Stops what the agent is doing, as `agent.interrupt`.
  virtual Done interrupt(const std::string& target) = 0;
  // Types the text into the agent's pane, as `agent.type`.
  virtual Done type_words(const std::string& target, const std::string& text) = 0;
};

// How the keeper reaches the cloud machine (the Mac's is cloud::api::MacCloud).
// Shared between threads. The first seven and `transfer` and `mac_name`
// are quick reads of held state; the others block until done.
class CloudSide {
 public:
  virtual ~CloudSide() = default;
  // The Mac holds a machine link.
  virtual bool paired() = 0;
  // The Mac's member of the cloud room is connected to the relay.
  virtual bool connected() = 0;
  // The Mac's device id in the room; none when not paired.
  virtual std::optional<std::string> device_id() = 0;
  // The cloud machine's usage {used, limit, warn} as last known.
  virtual Json hours() = 0;
  // The aways the cloud-control service last reported, in its order.
  virtual std::vector<Json> recent_aways() = 0;
  // Queues a relay op frame; whether it was queued.
  virtual bool op(Json frame) = 0;
  // How many times the room member said hello; a new value is a reconnect.
  virtual uint64_t hellos() = 0;
  // The transfer's progress {phase, error, result}; none when unknown.
  virtual std::optional<Json> transfer(const std::string& job) = 0;
  // Starts sending the folder; its transfer job id.
  virtual SendResult send(const std::string& folder) = 0;
  // Makes and uploads a change set when the folder changed or `refresh`.
  virtual ChangesResult changes(const ChangesJob& job) = 0;
  // Stores the plan where the cloud machine finds it.
  virtual Done plan(const Json& plan) = 0;
  virtual Done unslot(const std::string& slot) = 0;
  // Tells the cloud machine that the Mac leaves now with these marks.
  virtual std::expected<Json, CallError> machine_away(const std::vector<std::string>& mark_ids) = 0;
  // A room call to the cloud machine.
  virtual std::expected<Json, CallError> call(std::string_view method, Json params) = 0;
  virtual std::string mac_name() = 0;
};

// The hours gate of the usage record: over when `used` reached a positive
// `limit` (300 when absent), else warn when `warn` is true, else ok.
enum class Gate { ok, warn, over };
Gate gate(const Json& hours);
std::string_view word(Gate gate);

// What a pass reads of the Mac and the cloud machine, without the lock.
struct Look {
  std::optional<Json> inbox;  // none when it couldn't be read
  bool paired = false;
  bool connected = false;
  std::optional<std::string> device_id;
  Json hours;
  std::vector<Json> aways;
  uint64_t hellos = 0;
  std::string mac_name;
  // The progress of the transfers the marks watch (`Keeper::watched`), by job id.
  std::map<std::string, Json> transfers;
};

// A call on the hands or the cloud side that the keeper decided on.
namespace act {
// Stop the agent; `tell` writes a failure to standard error.
struct Interrupt {
  std::string target;
  bool tell = false;
  bool operator==(const Interrupt&) const = default;
};
// Type words into the agent's pane; the outcome is ignored.
struct Type {
  std::string target;
  std::string text;
  bool operator==(const Type&) const = default;
};
// Queue a relay op; a watch op that went is recorded (`Keeper::watch_went`).
struct Op {
  Json frame;
  std::optional<bool> watch;  // the watch op's `on`
  uint64_t hellos = 0;
  bool operator==(const Op&) const = default;
};
}  // namespace act
using Act = std::variant<act::Interrupt, act::Type, act::Op>;

// What one pass decided: calls to make, then jobs to run.
struct Pass {
  std::vector<Act> acts;
  std::vector<Job> jobs;
};

// The answer of marking or unmarking and the jobs it hands out.
struct Marked {
  Json answer;
  std::vector<Job> jobs;
};

// Where an agent's project lies, read from its working folder: the git
// top folder (else the folder itself), the folder below it, the send base.
struct Place {
  std::string folder;
  std::optional<std::string> subdir;
  std::optional<SendBase> base;
  bool operator==(const Place&) const = default;
};
Place place_of(const std::string& cwd);

// The goodbye's decision: why nothing is held (nothing_to_move,
// over_hours, offline), else the held ids and the interrupts to make.
struct Leave {
  std::optional<std::string> why;
  std::vector<std::string> held;
  std::vector<Act> acts;
};

// The keeper's part of the app's cloud status.
struct Status {
  std::vector<Json> marks;  // shown forms, in book order
  Json away;                // {watching, plan, gate, last, notices}
};

class Keeper {
 public:
  // Loads the book from `path` (`cloud-marks.json`).
  explicit Keeper(std::filesystem::path path, const env::Env& env = env::process());

  Book book;
  std::filesystem::path path;
  std::optional<int64_t> offline_since;
  std::optional<int64_t> moving_since;
  std::optional<int64_t> plan_sent_at;
  std::optional<Json> last_key;
  std::vector<std::string> changing;
  Gate gate = Gate::ok;
  int64_t plan_tried_at = kLongAgo;
  uint64_t seen_hellos = 0;
  int64_t op_at = kLongAgo;
  bool dirty = false;
  std::optional<bool> watching;

  // Before anything: the first plan and ping are never held back.
  static constexpr int64_t kLongAgo = -(int64_t{1} << 62);

  // Saves the book to `path`; a failure is written to standard error.
  std::expected<void, std::error_code> save();
  // Saves a change a call asked for; when it can't be, the book is put
  // back to `before` and the refusal says why.
  std::optional<CallError> keep(Book before);
  // The transfer jobs a pass asks about: sends under way and bring-backs.
  std::vector<std::string> watched() const;
  // One pass over what was read.
  Pass tick(const Look& look, int64_t now);
  // A watch op went.
  void watch_went(bool on, uint64_t hellos, int64_t now);
  // Records a change-set job's result on every mark of its slot.
  void changes_done(const ChangesJob& job, const ChangesResult& result, int64_t now);
  // A plan job's result.
  void plan_done(const Done& result, int64_t now);

  // Marks (`on`) or unmarks the target. `place` is where the agent's
  // working folder lies, read before the lock was taken.
  std::expected<Marked, CallError> mark(const Json& inbox, const std::string& target, bool on, int64_t now,
                                        const std::optional<Place>& place);
  // Holds the ready marks among `ids`; the held ids, the interrupts added to `acts`.
  std::vector<std::string> hold(const std::vector<std::string>& ids, std::string_view reason, int64_t now,
                                std::vector<Act>& acts);
  // The mark at `index` stays on the Mac, with a "not_moved" notice; no save.
  void let_go(size_t index, std::string_view why, int64_t now);
  Leave goodbye(const Json& inbox, const Json& hours, bool connected, int64_t now);
  // Why a goodbye now would hold nothing (nothing_to_move, over_hours,
  // offline); none when it would hold marks.
  std::optional<std::string> stays(const Json& inbox, const Json& hours, bool connected) const;
  // Ready marks working or waiting, kept to `mark_id` when given; "no_marks" when none.
  std::expected<std::vector<std::string>, CallError> leaving_marks(const Json& inbox,
                                                                   const std::optional<std::string>& mark_id) const;
  // The plan document of the marks with a project.
  Json plan(const Json& inbox, std::string_view device_id, std::string_view mac_name, int64_t now) const;
  // [mark_id, project, state, working or waiting, title] per mark.
  Json plan_key(const Json& inbox) const;
  // Whether the cloud machine accepted the plan the marks call for now:
  // the last plan job went and nothing changed since it was made.
  bool plan_current(const Json& inbox) const;
  // Settles this Mac's latest away; whether the book changed; no save.
  bool settle(const std::vector<Json>& aways, std::string_view device_id, int64_t now, std::vector<Act>& acts);
  // Records a send job's result.
  void sending(const std::string& mark_id, const SendResult& result, const std::optional<std::string>& fingerprint,
               int64_t now);
  void bringing_back(const std::string& mark_id, const std::string& job);
  // One Unslot job when no mark left has the removed mark's slot.
  std::vector<Job> unslot_if_last(const Mark& removed) const;
  // The change set the pass would make for the mark, without refresh.
  std::optional<ChangesJob> changes_job(const std::string& mark_id) const;
  // "moved" for typing into, answering or continuing on Di duver an agent
  // that is moving or moved.
  std::optional<CallError> refuses(std::string_view method, std::string_view target) const;
  Status status(const Json& hours, const std::vector<Json>& aways, const std::optional<std::string>& device_id) const;
  // Adds a notice (the oldest beyond 20 go); no save.
  void notice(std::string_view kind, const Mark* mark, const std::optional<std::string>& why, int64_t now);
  // Removes the notice and saves; whether one was removed.
  std::expected<bool, CallError> dismiss(const std::string& id);
  // The first mark of the target.
  const Mark* find(std::string_view target) const;

 private:
  const env::Env* env_;
};

// Notice and bring-back texts.
std::string notice_words(std::string_view kind, std::string_view name, const std::optional<std::string>& why);
std::string back_words(const std::optional<std::string>& branch, const std::optional<std::string>& folder);

// The process's keeper, its book loaded from cloud-marks.json beside
// settings.json on first use.
locks::Named<Keeper>& keeper();

// The service's hands, set once by the first `start`; empty before.
class HandsCell {
 public:
  std::shared_ptr<Hands> get() const;
  // False, keeping the first, when hands were set already.
  bool set(std::shared_ptr<Hands> hands);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Hands> hands_;
};
extern HandsCell HANDS;

// Keeps the hands in HANDS and starts the keeper thread; a second call
// does nothing.
void start(std::shared_ptr<Hands> hands, std::shared_ptr<CloudSide> cloud, clocks::Clock& clock = clocks::real());

// One pass of the keeper thread: read, tick under the lock, act, run the jobs.
void pass(Hands& hands, CloudSide& cloud, locks::Named<Keeper>& keeper = marks::keeper(),
          clocks::Clock& clock = clocks::real());
// Makes the calls the keeper decided on, recording a watch op that went.
void carry_out(Hands& hands, CloudSide& cloud, const std::vector<Act>& acts,
               locks::Named<Keeper>& keeper = marks::keeper(), clocks::Clock& clock = clocks::real());
// Runs the jobs in order, each call without the lock and its result recorded under it.
void run_jobs(CloudSide& cloud, std::vector<Job> jobs, locks::Named<Keeper>& keeper = marks::keeper(),
              clocks::Clock& clock = clocks::real());

// The app's operations: each reads the hands and the cloud side without
// the lock and takes it to decide.
std::expected<Marked, CallError> mark(Hands& hands, const std::string& target, bool on,
                                      locks::Named<Keeper>& keeper = marks::keeper(),
                                      clocks::Clock& clock = clocks::real());
// Holds the ready marks among `ids` and stops their agents; the held ids.
std::vector<std::string> hold(Hands& hands, const std::vector<std::string>& ids, std::string_view reason,
                              locks::Named<Keeper>& keeper = marks::keeper(), clocks::Clock& clock = clocks::real());
// The Mac goes away now: {sent, held, why}. A plan behind the marks is
// stored first, and the relay is told before the marks are held.
Json goodbye(Hands& hands, CloudSide& cloud, std::string_view reason, locks::Named<Keeper>& keeper = marks::keeper(),
             clocks::Clock& clock = clocks::real());
Status status(CloudSide& cloud, locks::Named<Keeper>& keeper = marks::keeper());

}  // namespace cloud::marks
