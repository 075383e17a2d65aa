/*
 * Decides what happens to the marked agents as time passes and as background work reports back.
 * `tick` is the centre: from a snapshot of transfers, inbox, hours and aways it changes the marks
 * and returns jobs and acts for its caller to carry out. Their outcomes come in through `sending`,
 * `changes_done`, `plan_done` and `watch_went`. A mark goes from sending to ready, to moving once
 * it is held, and in `settle` on to moved or back to ready. Marking and dismissing are undone when
 * the book can't be written; what time and results change stays in memory.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/utf8/utf8.h"
#include "cloud/marks/marks.h"
#include "cloud/seal/seal.h"
#include "common/failure_code.h"
#include "process/process.h"
#include "text/text.h"
#include "transfer/git/git.h"

namespace cloud::marks {

namespace {

// Seconds an agent has to be missing from the inbox before its mark is dropped.
constexpr int64_t kGoneFor = 120;
// Seconds without a connection after which the agents that would move are held without being
// asked.
constexpr int64_t kOfflineFor = 240;
constexpr int64_t kPlanEvery = 30;
constexpr int64_t kPingEvery = 60;
// Seconds held agents wait for the cloud machine's answer before they are given back to the Mac.
constexpr int64_t kNoAnswerFor = 600;
constexpr int64_t kChangesEvery = 600;
// Age in seconds, 20 hours, from which the last change set of an agent that would move is made
// anew even if the agent hasn't worked since.
constexpr int64_t kFreshAfter = 72'000;
// Seconds by which a hold may be later than an away and still count as answered by it.
constexpr int64_t kAwayLeeway = 60;
constexpr size_t kSaidChars = 1'500;
constexpr std::string_view kChangesEveryVar = "VORN_CLOUD_CHANGES_EVERY_S";

// The pointer leads into `object` and is good just as long as that value lives unchanged. A null
// object, a value that isn't an object, a missing key and a value that isn't text all give null,
// so callers can chain lookups without checks.
const std::string* text_at(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it != object->end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> text_of(const Json* object, std::string_view key) {
  const auto* text = text_at(object, key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Gives a copy. Null stands both for a missing key and for a JSON null, which callers treat alike.
Json value_at(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it != object->end() ? *it : Json(nullptr);
}

double number_or(const Json& object, std::string_view key, double absent) {
  auto value = value_at(&object, key);
  return value.is_number() ? value.get<double>() : absent;
}

// A whole number in the signed 64-bit range, else 0.
int64_t whole_or_zero(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t(INT64_MAX)) return value.get<int64_t>();
  return 0;
}

// 32 hexadecimal characters; the system's random source doesn't fail in practice.
std::string fresh_id() { return seal::random_hex(16).value_or(std::string(32, '0')); }

CallError moved_refusal(std::string_view target) {
  return {std::string(failure_code::moved),
          fmt::format("{} is on Di duver now. Bring it back to Mac to carry on here.", target)};
}

bool away_state(State state) { return state == State::moving || state == State::moved; }

// The change interval: the variable as a whole number of at least 1, else 600.
int64_t changes_every(const env::Env& env) {
  auto text = env.get(kChangesEveryVar);
  if (!text) return kChangesEvery;
  std::string_view digits = *text;
  // `from_chars` takes no leading plus, so "+15" is cut to "15" first. Text such as "15s", an
  // empty value and "0" fall back to 600.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value < 1) return kChangesEvery;
  return value;
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The words typed into a pane: no control character, no line break.
std::string typeable(std::string_view text) {
  auto clean = utf8::without_controls(text);
  // A line break typed into a terminal would send the words half way through.
  std::erase_if(clean, [](char c) { return c == '\n' || c == '\t'; });
  return clean;
}

}  // namespace

// The order decides: an agent that needs the user is waiting even if it also reports "working". An
// entry with neither sign is idle, while gone is kept for an agent without an entry.
Doing doing_of(const Json* entry) {
  if (!entry) return Doing::gone;
  if (auto needs = value_at(entry, "needs_you"); needs.is_boolean() && needs.get<bool>()) return Doing::waiting;
  if (const auto* reported = text_at(entry, "reported")) {
    if (*reported == "working") return Doing::working;
    if (*reported == "done") return Doing::done;
  }
  return Doing::idle;
}

std::string_view plan_word(Doing doing) {
  switch (doing) {
    case Doing::working:
      return "working";
    case Doing::waiting:
      return "waiting";
    case Doing::done:
      return "done";
    case Doing::idle:
    case Doing::gone:
      break;
  }
  return "idle";
}

// Entries with the host "cloud" are passed over, so an agent running on the cloud machine under
// the same target isn't taken for the one on this Mac. The result points into `inbox`.
const Json* entry_of(const Json& inbox, std::string_view target) {
  if (!inbox.is_object()) return nullptr;
  auto entries = inbox.find("entries");
  if (entries == inbox.end() || !entries->is_array()) return nullptr;
  for (const auto& entry : *entries) {
    const auto* t = text_at(&entry, "target");
    const auto* host = text_at(&entry, "host");
    if (t && *t == target && !(host && *host == "cloud")) return &entry;
  }
  return nullptr;
}

// Missing numbers count as 0 used of 300. Using exactly the limit is already over, and a limit of
// 0 or less switches that check off. The warning is taken from `hours` as it stands, so 290 of 300
// without `warn` is ok.
Gate gate(const Json& hours) {
  double used = number_or(hours, "used", 0);
  double limit = number_or(hours, "limit", 300);
  if (limit > 0 && used >= limit) return Gate::over;
  auto warn = value_at(&hours, "warn");
  return warn.is_boolean() && warn.get<bool>() ? Gate::warn : Gate::ok;
}

std::string_view word(Gate gate) {
  switch (gate) {
    case Gate::warn:
      return "warn";
    case Gate::over:
      return "over";
    case Gate::ok:
      break;
  }
  return "ok";
}

// `why` counts for "not_moved" alone. An unknown reason such as "failed", or an unknown kind, ends
// at the general last sentence, so a new reason needs its words here to be told apart.
std::string notice_words(std::string_view kind, std::string_view name, const std::optional<std::string>& why) {
  if (kind == "moved") return fmt::format("{} moved to Di duver.", name);
  if (kind == "capped") return fmt::format("{} stopped after 6 hours on Di duver.", name);
  if (kind == "brought_back") return fmt::format("{} is back on this Mac.", name);
  if (kind == "over_hours")
    return "Nothing moves to Di duver by itself any more: it has used its 300 hours this month. \"I'm leaving\" "
           "still works.";
  std::string_view w = kind == "not_moved" && why ? std::string_view(*why) : std::string_view();
  if (w == "no_plan") return fmt::format("{} stayed on this Mac: Di duver didn't know which agents to start.", name);
  if (w == "no_answer") return fmt::format("{} stayed on this Mac: Di duver didn't answer.", name);
  if (w == "over_hours") return fmt::format("{} stayed on this Mac: Di duver has used its 300 hours this month.", name);
  if (w == "no_project") return fmt::format("{} stayed on this Mac: its project hadn't reached Di duver yet.", name);
  if (w == "not_signed_in") return fmt::format("{} stayed on this Mac: its agent isn't signed in on Di duver.", name);
  if (w == "changed_on_cloud")
    return fmt::format("{} stayed on this Mac: its project on Di duver has changes of its own. Bring them back first.",
                       name);
  return fmt::format("{} stayed on this Mac: it couldn't start on Di duver.", name);
}

// A branch is named in preference to a folder. Both names come from outside and end up typed into
// a terminal, so those sentences go through `typeable`; the last one holds fixed words.
std::string back_words(const std::optional<std::string>& branch, const std::optional<std::string>& folder) {
  constexpr std::string_view kWhile = "While this Mac was off, this task carried on on Di duver.";
  if (branch)
    return typeable(
        fmt::format("{} Its work is now on the branch {}, not in your working copy. Look at it before "
                    "you carry on.",
                    kWhile, *branch));
  if (folder)
    return typeable(fmt::format("{} Its work is now in the folder {}, not in yours. Look at it before you carry on.",
                                kWhile, *folder));
  return fmt::format("{} Look at its work before you carry on.", kWhile);
}

// For the folder /w/app/web in a repository at /w/app, `folder` becomes /w/app, `subdir` becomes
// web and the base is taken at /w/app. Outside git, or when git fails or takes over 10 s, `folder`
// stays the agent's own and `subdir` stays none.
Place place_of(const std::string& cwd) {
  Place place{cwd, std::nullopt, std::nullopt};
  auto base = SendBase::now(cwd);
  if (base && base->kind == transfer::archive::Kind::git) {
    auto top = process::run(
        {.program = "git", .args = {"-C", cwd, "rev-parse", "--show-toplevel"}, .timeout = std::chrono::seconds(10)});
    if (top && top->success() && !text::is_blank(top->out)) place.folder = std::string(text::trim(top->out));
  }
  auto relative = std::filesystem::path(cwd).lexically_relative(place.folder);
  // A path starting with ".." isn't below the top folder. That happens when git names the top by
  // its resolved path while `cwd` goes through a symbolic link; `subdir` is then left out.
  auto first = relative.begin();
  if (!relative.empty() && relative != "." && first != relative.end() && *first != "..")
    place.subdir = utf8::lossy(relative.string());
  // The base has to describe the folder that is sent, so the one taken at `cwd` is reused just
  // when both are the same.
  if (place.folder == cwd) {
    place.base = base ? std::optional<SendBase>(std::move(*base)) : std::nullopt;
  } else if (auto top_base = SendBase::now(place.folder)) {
    place.base = std::move(*top_base);
  }
  return place;
}

// Members are initialised in the order of their declaration, so `book` has to stand before `path`
// in the class: the load needs `at` before it is moved from. The keeper keeps the address of
// `env`, which must outlive it.
Keeper::Keeper(std::filesystem::path at, const env::Env& env) : book(Book::load(at)), path(std::move(at)), env_(&env) {}

// A failed write leaves the change in memory. As each save writes the whole book, the next one
// that works catches up.
std::expected<void, std::error_code> Keeper::save() {
  auto saved = book.save(path);
  // Not fmt::print, which throws when standard error is a file on the same full disk.
  if (!saved) std::fputs(fmt::format("cloud marks: {}\n", saved.error().message()).c_str(), stderr);
  return saved;
}

// Saves a change or takes it back. `before` is the book from ahead of the change, and putting it
// back keeps memory and file alike when the write fails. Pointers and iterators into the book are
// dead after that.
std::optional<CallError> Keeper::keep(Book before) {
  auto saved = save();
  if (saved) return std::nullopt;
  book = std::move(before);
  return CallError("failed", fmt::format("The marks couldn't be saved: {}.", saved.error().message()));
}

// Names the transfers `tick` needs to see in its `transfers` map. A sending mark without `sent`
// has no job yet and is left out.
std::vector<std::string> Keeper::watched() const {
  std::vector<std::string> jobs;
  for (const auto& m : book.marks) {
    if (m.state == State::sending && m.sent) jobs.push_back(m.sent->job);
    if (m.back_job) jobs.push_back(*m.back_job);
  }
  return jobs;
}

// The result points into the book, so adding or removing a mark makes it invalid.
const Mark* Keeper::find(std::string_view target) const {
  auto it = std::ranges::find_if(book.marks, [&](const Mark& m) { return m.target == target; });
  return it != book.marks.end() ? &*it : nullptr;
}

// Changes memory alone; the caller has to save. Without a mark the notice has no name or mark id
// and its words speak of "An agent". The words are made now and stored, not built when shown.
void Keeper::notice(std::string_view kind, const Mark* mark, const std::optional<std::string>& why, int64_t now) {
  std::string name = mark ? mark->target : "An agent";
  Notice n{fresh_id(),
           std::string(kind),
           mark ? std::optional<std::string>(mark->mark_id) : std::nullopt,
           mark ? std::optional<std::string>(mark->target) : std::nullopt,
           now,
           why,
           notice_words(kind, name, why)};
  book.notices.push_back(std::move(n));
  if (book.notices.size() > kMostNotices)
    book.notices.erase(book.notices.begin(), book.notices.end() - static_cast<std::ptrdiff_t>(kMostNotices));
}

// An unknown id is no error: the book is written all the same and the answer is false.
std::expected<bool, CallError> Keeper::dismiss(const std::string& id) {
  Book before = book;
  auto removed = std::erase_if(book.notices, [&](const Notice& n) { return n.id == id; });
  if (auto refused = keep(std::move(before))) return std::unexpected(*refused);
  return removed > 0;
}

// To be called once `removed` is out of the book. While still in it, the mark would share its slot
// with itself, and the slot would not be given up.
std::vector<Job> Keeper::unslot_if_last(const Mark& removed) const {
  bool shared = std::ranges::any_of(book.marks, [&](const Mark& m) { return m.slot == removed.slot; });
  if (shared) return {};
  return {job::Unslot{removed.slot}};
}

// Methods outside the list pass. A listed one is refused while the target's mark is moving or
// moved, because its agent is then stopped on this Mac.
std::optional<CallError> Keeper::refuses(std::string_view method, std::string_view target) const {
  // Continuing one that already went would start a second copy of it there.
  static constexpr std::string_view kRefused[] = {"agent.type", "inbox.answer", "inbox.toggle", "inbox.submit",
                                                  "cloud.continue"};
  if (std::ranges::find(kRefused, method) == std::end(kRefused)) return std::nullopt;
  const auto* mark = find(target);
  if (mark && away_state(mark->state)) return moved_refusal(target);
  return std::nullopt;
}

// None without a base to compare with or a project to add to. The number follows the last change
// set: after the baseline 0, or with no record at all, it is 1, and after 4 it is 5.
std::optional<ChangesJob> Keeper::changes_job(const std::string& mark_id) const {
  auto it = std::ranges::find_if(book.marks, [&](const Mark& m) { return m.mark_id == mark_id; });
  if (it == book.marks.end() || !it->base || !it->project) return std::nullopt;
  return ChangesJob{it->mark_id,
                    it->folder,
                    *it->base,
                    it->slot,
                    *it->project,
                    it->changes ? it->changes->fingerprint : std::nullopt,
                    it->changes ? it->changes->n + 1 : 1,
                    false};
}

// Gives the ready marks whose agents work or wait, or at most the one asked for. Nothing to give
// is an error and not an empty list, which `stays` uses as its test.
std::expected<std::vector<std::string>, CallError> Keeper::leaving_marks(
    const Json& inbox, const std::optional<std::string>& mark_id) const {
  std::vector<std::string> ids;
  for (const auto& m : book.marks) {
    if (m.state != State::ready) continue;
    auto doing = doing_of(entry_of(inbox, m.target));
    if (doing != Doing::working && doing != Doing::waiting) continue;
    if (!mark_id || *mark_id == m.mark_id) ids.push_back(m.mark_id);
  }
  if (ids.empty())
    return std::unexpected(
        CallError(std::string(failure_code::no_marks), "No agent would move: none is marked and working or waiting."));
  return ids;
}

std::vector<std::string> Keeper::hold(const std::vector<std::string>& ids, std::string_view reason, int64_t now,
                                      std::vector<Act>& acts) {
  std::vector<std::string> held;
  for (auto& m : book.marks) {
    // The state is checked again here, so a mark that isn't ready is skipped even if its id was
    // passed.
    if (m.state != State::ready || !contains(ids, m.mark_id)) continue;
    acts.push_back(act::Interrupt{m.target, true});
    m.state = State::moving;
    m.held = Held{now, std::string(reason)};
    held.push_back(m.mark_id);
  }
  if (!held.empty()) {
    // The wait for an answer starts over at the next `settle`, which gives the agents held now the
    // full 600 s.
    moving_since.reset();
    save();
  }
  return held;
}

// Makes the mark ready again, so it can be held anew at the next chance. It doesn't save: `settle`
// reports the change and `tick` writes it.
void Keeper::let_go(size_t index, std::string_view why, int64_t now) {
  auto& m = book.marks.at(index);
  m.state = State::ready;
  m.held.reset();
  notice("not_moved", &m, std::string(why), now);
  dirty = true;
}

// The order picks the reason when several hold: with no agent working and no connection the answer
// is "nothing_to_move". None means that leaving can go ahead.
std::optional<std::string> Keeper::stays(const Json& inbox, const Json& hours, bool connected) const {
  if (!leaving_marks(inbox, std::nullopt)) return "nothing_to_move";
  if (marks::gate(hours) == Gate::over) return "over_hours";
  if (!connected) return "offline";
  return std::nullopt;
}

Leave Keeper::goodbye(const Json& inbox, const Json& hours, bool connected, int64_t now) {
  if (auto why = stays(inbox, hours, connected)) return {std::move(why), {}, {}};
  Leave leave;
  // `stays` has found at least one such mark in the same inbox, so `value()` has a list here.
  leave.held = hold(leaving_marks(inbox, std::nullopt).value(), "goodbye", now, leave.acts);
  return leave;
}

// The part of the plan whose change calls for a new one. Working and waiting count as the same,
// and the agent's last words are left out, so neither a question nor fresh output makes the sent
// plan stale by itself.
Json Keeper::plan_key(const Json& inbox) const {
  Json key = Json::array();
  for (const auto& m : book.marks) {
    const auto* entry = entry_of(inbox, m.target);
    auto doing = doing_of(entry);
    key.push_back(Json::array({m.mark_id, json::or_null(m.project), json::word(m.state),
                               doing == Doing::working || doing == Doing::waiting, value_at(entry, "title")}));
  }
  return key;
}

bool Keeper::plan_current(const Json& inbox) const {
  // A plan job is made at `plan_tried_at` and accepted later; a failed one sets `dirty`.
  return !dirty && last_key == plan_key(inbox) && plan_sent_at && *plan_sent_at >= plan_tried_at;
}

// A mark without a project is left out, as there is nothing on the cloud machine to start it on. A
// missing request falls back to the title, and a missing title to "The task".
Json Keeper::plan(const Json& inbox, std::string_view device_id, std::string_view mac_name, int64_t now) const {
  Json agents = Json::array();
  for (const auto& m : book.marks) {
    if (!m.project) continue;
    const auto* entry = entry_of(inbox, m.target);
    auto doing = doing_of(entry);
    std::string title = text_of(entry, "title").value_or("The task");
    auto task = value_at(entry, "task");
    std::string request = text_of(&task, "request").value_or(title);
    std::string said = text_of(entry, "last_said").value_or("");
    Json question = nullptr;
    if (doing == Doing::waiting) {
      auto asked = value_at(entry, "question");
      question = {{"prompt", value_at(&asked, "prompt")}, {"detail", value_at(&asked, "detail")}};
    }
    // Just a ready mark tells what its agent does; one that is sending, failed, moving or moved
    // goes in as "idle".
    agents.push_back(
        {{"mark_id", m.mark_id},
         {"kind", m.kind},
         {"project", *m.project},
         {"slot", m.slot},
         {"name", m.target},
         {"subdir", json::or_null(m.subdir)},
         {"state", m.state == State::ready ? plan_word(doing) : "idle"},
         {"since", now},
         {"title", title},
         {"request", request},
         {"summary", fmt::format("The task: {}. The agent last said: {}", title, text::first_chars(said, kSaidChars))},
         {"question", question}});
  }
  return {{"v", 1},
          {"kind", "plan"},
          {"made_at", now},
          {"mac", {{"device_id", device_id}, {"name", mac_name}}},
          {"agents", agents}};
}

// Brings the marks in line with the cloud machine's account of what it took from this Mac. Until
// that account is final, just the no-answer timer runs. A final one moves or releases marks once,
// after which its id is in `settled`. Returns whether the book changed; the caller saves.
bool Keeper::settle(const std::vector<Json>& aways, std::string_view device_id, int64_t now, std::vector<Act>& acts) {
  bool changed = false;
  auto some_moving = [&] {
    return std::ranges::any_of(book.marks, [](const Mark& m) { return m.state == State::moving; });
  };
  auto moving_timer = [&] {
    // The first call starts the clock: begun at 1000, the marks still moving are let go by the
    // first call from 1600 on.
    if (!moving_since) {
      moving_since = now;
      return;
    }
    if (now - *moving_since < kNoAnswerFor) return;
    for (size_t i = 0; i < book.marks.size(); ++i)
      if (book.marks[i].state == State::moving) let_go(i, "no_answer", now);
    moving_since.reset();
    changed = true;
  };
  auto away = std::ranges::find_if(aways, [&](const Json& a) {
    const auto* id = text_at(&a, "device_id");
    return id && *id == device_id;
  });
  if (away == aways.end()) {
    if (some_moving()) moving_timer();
    return changed;
  }
  std::string away_id = text_of(&*away, "away_id").value_or("");
  int64_t at = whole_or_zero(value_at(&*away, "at"));
  // This away was dealt with in an earlier pass. Marks moving now were held after it and wait for
  // another one.
  if (contains(book.settled, away_id)) {
    if (some_moving()) moving_timer();
    return changed;
  }
  // The cloud machine isn't finished in these states, so its lists of moved and skipped marks
  // aren't read yet.
  if (auto state = text_of(&*away, "state"); state == "taken" || state == "waking") {
    moving_timer();
    return changed;
  }
  std::vector<std::string> moved;
  if (auto list = value_at(&*away, "moved"); list.is_array())
    for (const auto& id : list)
      if (id.is_string()) moved.push_back(id.get<std::string>());
  auto skipped = value_at(&*away, "skipped");
  std::string reason = text_of(&*away, "reason").value_or("");
  for (size_t i = 0; i < book.marks.size(); ++i) {
    auto& m = book.marks[i];
    if (contains(moved, m.mark_id)) {
      if (m.state == State::moved) continue;
      // The cloud machine took this agent without a hold from this Mac. The agent may still be
      // running here, so it is interrupted to keep two copies from working on the same task.
      if (!m.held) {
        acts.push_back(act::Interrupt{m.target, false});
        m.held = Held{now, "came_back"};
      }
      m.state = State::moved;
      m.away = AwayRef{away_id, at, reason};
      notice("moved", &m, std::nullopt, now);
    } else if (m.state == State::moving && m.held && (at == 0 || m.held->at <= at + kAwayLeeway)) {
      // With an away at 1000, a hold at 1060 is answered by it and one at 1061 waits for the next;
      // an away without a usable time answers any hold. The reason for the whole away goes before
      // the one for this mark, and "failed" stands in when neither is given.
      std::optional<std::string> why = text_of(&*away, "refused");
      if (!why && skipped.is_array())
        for (const auto& s : skipped)
          if (const auto* id = text_at(&s, "mark_id"); id && *id == m.mark_id) {
            why = text_of(&s, "why");
            break;
          }
      let_go(i, why.value_or("failed"), now);
    }
  }
  // Noted even if no mark changed, so the same away isn't gone through again at each pass.
  book.settled.push_back(away_id);
  if (book.settled.size() > kMostSettled)
    book.settled.erase(book.settled.begin(), book.settled.end() - static_cast<std::ptrdiff_t>(kMostSettled));
  moving_since.reset();
  return true;
}

// Takes the answer to starting a send, not its end: on success the mark keeps its state and gets
// the job's name, and `tick` follows that job until it is done or failed. A mark removed in the
// meantime is ignored.
void Keeper::sending(const std::string& mark_id, const SendResult& result,
                     const std::optional<std::string>& fingerprint, int64_t now) {
  auto it = std::ranges::find_if(book.marks, [&](const Mark& m) { return m.mark_id == mark_id; });
  if (it == book.marks.end()) return;
  if (!result) {
    it->state = State::failed;
    it->error = {{"code", result.error().code}, {"message", result.error().message}};
  } else {
    it->sent = SentRef{*result, now, it->base ? it->base->commit : std::nullopt};
    if (fingerprint) it->changes = Changes{0, now, 0, nullptr, fingerprint};
  }
  save();
}

void Keeper::bringing_back(const std::string& mark_id, const std::string& job) {
  auto it = std::ranges::find_if(book.marks, [&](const Mark& m) { return m.mark_id == mark_id; });
  if (it == book.marks.end()) return;
  // From here on `watched` names this job and `tick` follows it to its end.
  it->back_job = job;
  save();
}

void Keeper::changes_done(const ChangesJob& job, const ChangesResult& result, int64_t now) {
  // Done ahead of looking at the result: while the id is in `changing`, `tick` starts no further
  // change set for this mark.
  std::erase(changing, job.mark_id);
  for (auto& m : book.marks) {
    // Marks on one folder share a slot, so the outcome goes to all of them though one mark's job
    // did the work.
    if (m.slot != job.slot) continue;
    if (!result) {
      if (!m.changes) m.changes = Changes{};
      // The error is put beside the number, time and fingerprint of the last good change set, so
      // the next job still builds on those.
      m.changes->error = {{"code", result.error().code}, {"message", result.error().message}};
    } else if (!*result) {
      if (!m.changes) m.changes = Changes{};
    } else {
      m.changes = Changes{job.n, now, (*result)->size, nullptr, (*result)->fingerprint};
      dirty = true;
    }
  }
  save();
}

// A failure sets `dirty`, which makes `tick` plan again, though no sooner than 30 s after the last
// try.
void Keeper::plan_done(const Done& result, int64_t now) {
  if (result) {
    plan_sent_at = now;
    return;
  }
  fmt::print(stderr, "cloud marks: the plan didn't go ({})\n", result.error().message);
  dirty = true;
}

// Records a watch that went out. Until this is called `watching` keeps its old value, so `tick`
// asks for the same watch again at its next pass.
void Keeper::watch_went(bool on, uint64_t hellos, int64_t now) {
  watching = on;
  seen_hellos = hellos;
  op_at = now;
}

// Switching on a mark that stands changes nothing and answers with it as it is. A failed mark
// counts as absent: it is replaced by a new one with an id of its own, which is how a send is
// tried again.
std::expected<Marked, CallError> Keeper::mark(const Json& inbox, const std::string& target, bool on, int64_t now,
                                              const std::optional<Place>& place) {
  auto existing = std::ranges::find_if(book.marks, [&](const Mark& m) { return m.target == target; });
  if (!on) {
    Marked out{{{"target", target}, {"marked", false}}, {}};
    if (existing == book.marks.end()) return out;
    // The mark is what links the agent to its work on the cloud machine, so it can't be dropped
    // while the agent is away.
    if (away_state(existing->state)) return std::unexpected(moved_refusal(target));
    // Copied before the next line moves the mark out of the book; the undo needs it whole.
    Book before = book;
    Mark removed = std::move(*existing);
    book.marks.erase(existing);
    if (auto refused = keep(std::move(before))) return std::unexpected(*refused);
    out.jobs = unslot_if_last(removed);
    dirty = true;
    return out;
  }
  if (existing != book.marks.end() && existing->state != State::failed) return Marked{existing->shown(), {}};
  const auto* entry = entry_of(inbox, target);
  const auto* kind = text_at(entry, "kind");
  const auto* origin = text_at(entry, "origin");
  const auto* cwd = text_at(entry, "cwd");
  // A target missing from the inbox fails here too, since its kind and folder are then null. Past
  // this check `kind` and `place` can be used without another look.
  bool markable = kind && (*kind == "claude" || *kind == "codex") && !(origin && *origin == "elsewhere") &&
                  !target.starts_with("cloud:") && cwd && !cwd->empty() && place;
  if (!markable)
    return std::unexpected(
        CallError(std::string(failure_code::not_markable),
                  "Only Claude Code and Codex agents in Vorn's terminals can keep going on Di duver."));
  // Replacing a failed mark adds none to the count, so it is allowed in a full book.
  bool replaces = existing != book.marks.end();
  if (!replaces && book.marks.size() >= kMostMarks)
    return std::unexpected(
        CallError(std::string(failure_code::too_many_marks), "At most 8 agents can keep going on Di duver."));
  // A folder is sent once for all its marks. Agents in /w/app/web and /w/app/api of one repository
  // both have the folder /w/app, so the second takes over the first one's slot, project and base
  // and starts no send.
  auto sibling = std::ranges::find_if(book.marks, [&](const Mark& m) {
    return m.target != target && m.folder == place->folder && m.state != State::failed;
  });
  Mark mark;
  mark.mark_id = fresh_id();
  mark.target = target;
  mark.pane_id = text_of(entry, "pane_id");
  mark.kind = *kind;
  mark.folder = place->folder;
  mark.subdir = place->subdir;
  mark.marked_at = now;
  mark.looked_at = now;
  std::vector<Job> jobs;
  if (sibling != book.marks.end()) {
    mark.slot = sibling->slot;
    mark.project = sibling->project;
    mark.sent = sibling->sent;
    mark.base = sibling->base;
    mark.changes = sibling->changes;
    // A sibling that is moving or moved still gives ready: the project has arrived, and the new
    // agent itself hasn't gone anywhere.
    mark.state = sibling->state == State::sending ? State::sending : State::ready;
  } else {
    mark.slot = fresh_id();
    mark.base = place->base;
    mark.state = State::sending;
    jobs.push_back(job::Send{mark.mark_id, mark.folder});
  }
  Book before = book;
  // Erasing makes `existing` and `sibling` invalid; what was needed from them has been copied by
  // now.
  if (replaces) book.marks.erase(existing);
  book.marks.push_back(std::move(mark));
  if (auto refused = keep(std::move(before))) return std::unexpected(*refused);
  dirty = true;
  return Marked{book.marks.back().shown(), std::move(jobs)};
}

// Reads without changing anything. `last` is the first away of this device as it came in, or null
// without a device id or a match; a watch not yet confirmed shows as false.
Status Keeper::status(const Json& hours, const std::vector<Json>& aways,
                      const std::optional<std::string>& device_id) const {
  Status out;
  for (const auto& m : book.marks) out.marks.push_back(m.shown());
  Json last = nullptr;
  if (device_id)
    for (const auto& a : aways)
      if (const auto* id = text_at(&a, "device_id"); id && *id == *device_id) {
        last = a;
        break;
      }
  Json notices = Json::array();
  for (const auto& n : book.notices) notices.push_back(Json::parse(n.to_json().dump()));
  out.away = {{"watching", watching.value_or(false)},
              {"plan", json::or_null(plan_sent_at)},
              {"gate", marks::word(marks::gate(hours))},
              {"last", last},
              {"notices", notices}};
  return out;
}

// One pass over everything that depends on time. Sends are finished first, so a mark that becomes
// ready can be planned or held in the same pass; holds come before `settle`, and bring-backs are
// last. Times such as `worked_at` change without asking for a save and reach the file with the
// next one.
Pass Keeper::tick(const Look& look, int64_t now) {
  Pass out;
  bool changed = false;
  auto transfer = [&](const std::string& job) -> const Json* {
    // A job missing from the map gives null, which reads as no phase, so its mark simply waits for
    // a later pass.
    auto it = look.transfers.find(job);
    return it != look.transfers.end() ? &it->second : nullptr;
  };

  // Sends under way.
  for (auto& m : book.marks) {
    if (m.state != State::sending || !m.sent) continue;
    const Json* t = transfer(m.sent->job);
    auto phase = text_of(t, "phase");
    if (phase == "failed") {
      m.state = State::failed;
      m.error = value_at(t, "error");
      changed = true;
    } else if (phase == "done") {
      m.state = State::ready;
      auto result = value_at(t, "result");
      if (auto project = text_of(&result, "project")) m.project = std::move(*project);
      // The project has just been sent, so the interval until its first change set begins here.
      m.looked_at = now;
      dirty = true;
      changed = true;
    }
  }

  // What rests on what the agents do waits for a pass that could read the
  // inbox: a failed read must not count every agent as gone.
  if (look.inbox) {
    const Json& inbox = *look.inbox;
    std::vector<size_t> gone;
    for (size_t i = 0; i < book.marks.size(); ++i) {
      auto& m = book.marks[i];
      auto doing = doing_of(entry_of(inbox, m.target));
      if (doing != Doing::gone) {
        m.gone_since.reset();
        if (doing == Doing::working && m.state == State::ready) m.worked_at = now;
      } else if (m.held || away_state(m.state)) {
        // An agent that is held or away is expected to be missing, so that time mustn't count
        // towards dropping its mark.
        m.gone_since.reset();
      } else if (!m.gone_since) {
        // First missed at 1000, the agent loses its mark at the first pass from 1120 on, unless it
        // shows up in between.
        m.gone_since = now;
      } else if (now - *m.gone_since >= kGoneFor) {
        gone.push_back(i);
      }
    }
    // Goes from the back, so the smaller indexes in `gone` still fit after each erase.
    for (auto i = gone.rbegin(); i != gone.rend(); ++i) {
      Mark removed = std::move(book.marks[*i]);
      book.marks.erase(book.marks.begin() + static_cast<std::ptrdiff_t>(*i));
      for (auto& j : unslot_if_last(removed)) out.jobs.push_back(std::move(j));
      dirty = true;
      changed = true;
    }

    // Taken after the removals, so no dropped mark is among them. Having nobody to move is normal
    // here and becomes an empty list.
    auto candidates = leaving_marks(inbox, std::nullopt).value_or(std::vector<std::string>{});

    // Slots given a job in this pass; marks that share one would otherwise each send the same
    // changes.
    std::vector<std::string> served;
    int64_t every = changes_every(*env_);
    for (auto& m : book.marks) {
      if (m.state != State::ready || contains(served, m.slot) || contains(changing, m.mark_id) || !m.project || !m.base)
        continue;
      int64_t last = m.changes ? m.changes->at : m.sent ? m.sent->at : m.marked_at;
      // With the last look at 1000 and an interval of 600, work seen at 1000 or later makes a
      // change set due from 1600 on. Without new work it isn't due, however long ago the look was.
      bool due = m.worked_at && *m.worked_at >= m.looked_at && now - m.looked_at >= every;
      bool fresh = contains(candidates, m.mark_id) && m.changes && now - last >= kFreshAfter;
      if (!due && !fresh) continue;
      // Set when the job is made and not when it ends, so work seen while it runs counts towards
      // the next change set.
      m.looked_at = now;
      served.push_back(m.slot);
      changing.push_back(m.mark_id);
      out.jobs.push_back(ChangesJob{m.mark_id, m.folder, *m.base, m.slot, *m.project,
                                    m.changes ? m.changes->fingerprint : std::nullopt, m.changes ? m.changes->n + 1 : 1,
                                    fresh && !due});
      changed = true;
    }

    auto key = plan_key(inbox);
    if (!last_key || *last_key != key) dirty = true;
    if (book.marks.empty()) {
      // With the last mark gone, the plan sent earlier is taken back by giving up the slot named
      // after the device. Resetting the time makes this happen once.
      if (plan_sent_at && look.device_id) {
        out.jobs.push_back(job::Unslot{"plan:" + *look.device_id});
        plan_sent_at.reset();
      }
      dirty = false;
      last_key = std::move(key);
    } else if (dirty && now - plan_tried_at >= kPlanEvery && look.paired && look.device_id) {
      // Cleared as the plan is made: a later change sets it again, and so does `plan_done` if this
      // one fails. The key is stored from the same inbox the plan is built from, so the next pass
      // compares like with like.
      dirty = false;
      plan_tried_at = now;
      last_key = std::move(key);
      out.jobs.push_back(job::Plan{plan(inbox, *look.device_id, look.mac_name, now)});
    }

    auto g = marks::gate(look.hours);
    // The notice comes when the gate turns to over, not at each pass while it stays there.
    if (g == Gate::over && gate != Gate::over && !book.marks.empty()) {
      notice("over_hours", nullptr, std::nullopt, now);
      changed = true;
    }
    gate = g;
    bool on = !candidates.empty() && g != Gate::over;

    if (look.connected) {
      offline_since.reset();
      // The watch goes out again when none is confirmed, when its value changes, or when the hello
      // count differs from the one the last watch went out under.
      if (!watching || *watching != on || look.hellos != seen_hellos) {
        out.acts.push_back(act::Op{{{"op", "watch"}, {"on", on}}, on, look.hellos});
      } else if (on && now - op_at >= kPingEvery) {
        out.acts.push_back(act::Op{{{"op", "ping"}}, std::nullopt, 0});
        // A ping counts as sent right away, while for a watch `watch_went` sets this time.
        op_at = now;
      }
    } else if (look.paired) {
      if (!offline_since) {
        // Offline since 1000, the agents are held at the first pass from 1240 on. With the hours
        // used up `on` is false and they stay as they are.
        offline_since = now;
      } else if (now - *offline_since >= kOfflineFor && on) {
        if (!hold(candidates, "offline", now, out.acts).empty()) changed = true;
      }
      // Forgotten, so the watch is sent again once connected even if its value is the same as
      // before.
      watching.reset();
    }
  }

  // Offline, a moving mark is neither settled nor timed out; both wait for a connected pass.
  if (look.connected && look.device_id) changed |= settle(look.aways, *look.device_id, now, out.acts);

  // Bring-backs.
  for (auto& m : book.marks) {
    if (!m.back_job) continue;
    const Json* t = transfer(*m.back_job);
    auto phase = text_of(t, "phase");
    if (phase == "failed") {
      // Just the job is forgotten. The mark keeps its state, so a moved agent still counts as
      // away.
      m.back_job.reset();
      changed = true;
    } else if (phase == "done") {
      auto result = value_at(t, "result");
      auto branch = text_of(&result, "branch");
      // The name comes from the transfer's result, so one that isn't a valid branch name is
      // dropped and the words fall back to the folder.
      if (branch && !transfer::git::branch_name_ok(m.folder, *branch)) branch.reset();
      // Typed into an agent that waits on a question, the words and their
      // Enter would answer it: such an agent is only told by the notice.
      const bool asks = look.inbox && doing_of(entry_of(*look.inbox, m.target)) == Doing::waiting;
      if (!asks) out.acts.push_back(act::Type{m.target, back_words(branch, text_of(&result, "folder"))});
      m.state = State::ready;
      m.held.reset();
      m.away.reset();
      m.back_job.reset();
      // What has just come back isn't news for the cloud machine; the interval for change sets
      // starts over.
      m.looked_at = now;
      notice("brought_back", &m, std::nullopt, now);
      dirty = true;
      changed = true;
    }
  }

  // One write covers the whole pass. A pass that changed nothing worth keeping leaves the file
  // alone.
  if (changed) save();
  return out;
}

}  // namespace cloud::marks
