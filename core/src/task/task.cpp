/*
 * Keeps the in-memory task list and turns what a caller sees of an agent into a recap. A task is
 * checked, snapshotted and listed in start, then appended by remember; the caller fills in its
 * agent later through update. On each recap, before_end answers while the task is still open or
 * already finished; when it returns none, changes_now compares the folder with its state at the
 * start and end_of freezes the result in the record. recap_now splits these steps over two holds
 * of the tasks lock, so the folder walk runs without it. The text helpers at the end shorten
 * replies and screen requests for risky words.
 */
#include "task/task.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <system_error>

#include "base/env/env.h"
#include "base/utf8/utf8.h"
#include "task/internal/store.h"
#include "text/text.h"

namespace task {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Use the returned reference only under the tasks lock: a push_back by another thread can move
// every record. The list is allocated once and never destroyed, so threads still running while the
// process exits don't touch a dead object.
std::vector<Task>& tasks() {
  static auto* list = new std::vector<Task>;
  return *list;
}

// Separates tasks started within the same second. It starts again at 1 in each process, which is
// why ids also carry the time.
std::atomic<std::uint64_t> next{1};

// An unset HOME and one that isn't valid UTF-8 both give the empty string.
std::string home_folder() {
  auto home = env::process().get("HOME");
  return home && utf8::valid(*home) ? *home : "";
}

std::uint64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return s.count() < 0 ? 0 : static_cast<std::uint64_t>(s.count());
}

// Times before 1970 become 0, so the unsigned arithmetic below can't wrap.
std::uint64_t mtime_ns(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

std::string_view how_word(snapshot::tree::ChangeKind kind) {
  switch (kind) {
    case snapshot::tree::ChangeKind::added:
      return "added";
    case snapshot::tree::ChangeKind::deleted:
      return "deleted";
    // Leaves the switch for the shared return, which also gives any value outside the listed kinds
    // a word.
    case snapshot::tree::ChangeKind::edited:
      break;
  }
  return "edited";
}

// Both listings are ordered by path, so the result is too: first the added and edited files, then
// the deleted ones. A file counts as edited when its size or its modification time differs; its
// content is never read.
std::vector<Change> compared(const Listing& before, const Listing& after) {
  std::vector<Change> out;
  for (const auto& [path, facts] : after) {
    auto old = before.find(path);
    if (old == before.end())
      out.push_back({path, "added"});
    else if (old->second != facts)
      out.push_back({path, "edited"});
  }
  for (const auto& [path, facts] : before)
    if (!after.contains(path)) out.push_back({path, "deleted"});
  return out;
}

// The file or folder that opening a finished task shows.
std::string open_target(std::string_view folder_in, const std::vector<Change>& changes,
                        const std::vector<std::string>& files) {
  // A lone "/" is kept, since stripping it would leave no folder at all.
  std::string_view folder = folder_in;
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  // One single added file is taken as the task's result, even when other files were edited or
  // deleted beside it.
  const auto added = std::ranges::count_if(changes, [](const Change& c) { return c.how == "added"; });
  if (added == 1)
    return fmt::format("{}/{}", folder,
                       std::ranges::find_if(changes, [](const Change& c) { return c.how == "added"; })->path);
  // With no known changes, the files the agent's session named are used instead, but only when
  // exactly one lies in the folder.
  if (changes.empty()) {
    const auto within = [&](const std::string& file) {
      // The slash check keeps sibling folders out: for the folder "/w/app", the file
      // "/w/app/a.txt" counts and "/w/app2/a.txt" doesn't, although both begin with the same text.
      return file.size() > folder.size() && file.starts_with(folder) && file[folder.size()] == '/';
    };
    if (std::ranges::count_if(files, within) == 1) return *std::ranges::find_if(files, within);
  }
  return std::string(folder);
}

// The base that before_end and end_of build on: they copy the record's facts through here, then
// overwrite the state and the rest when the task isn't simply working.
Recap working(const Task& record, std::string line, std::uint64_t changed) {
  return Recap{.task_id = record.id,
               .agent = record.agent,
               .folder = record.folder,
               .state = State::working,
               .line = std::move(line),
               .changed = changed,
               .undo = record.undo};
}

}  // namespace

std::mutex& internal::tasks_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void to_json(nlohmann::json& out, const Change& change) { out = {{"path", change.path}, {"how", change.how}}; }

void to_json(nlohmann::json& out, const Started& started) {
  out = {{"task_id", started.task_id}, {"agent", started.agent}, {"snapshot", started.snapshot}, {"how", started.how}};
}

void to_json(nlohmann::json& out, const Recap& recap) {
  out = {{"task_id", recap.task_id}, {"agent", recap.agent},
         {"folder", recap.folder},   {"state", json::word(recap.state)},
         {"line", recap.line},       {"changed", recap.changed},
         {"undo", recap.undo}};
  if (recap.open) out["open"] = *recap.open;
  if (recap.failed) out["failed"] = true;
  if (recap.git) out["git"] = *recap.git;
}

// All refusals come before the snapshot, so a refused request leaves nothing behind. The agent is
// still unknown here, and params.reuse isn't read: start_task_as chooses the agent afterwards.
std::expected<Started, std::string> start(const Start& params) {
  auto folder = checked_folder(params.folder, home_folder());
  if (!folder) return std::unexpected(folder.error());
  if (text::is_blank(params.prompt)) return std::unexpected("There's nothing to do: say or type what the task is.");
  if (!known_kind(params.agent_kind)) return std::unexpected(unknown_kind(params.agent_kind));
  if (auto model = checked_model(params.agent_kind, params.model); !model) return std::unexpected(model.error());
  // The id exists before the snapshot because the snapshot is stored under it; changes_now later
  // asks for the changed files by the same id. The third task of a process might be
  // "t1700000000-3".
  const std::string id = fmt::format("t{}-{}", now_seconds(), next.fetch_add(1));
  snapshot::Taken taken = snapshot::before_task(id, *folder);
  // The listing is taken even when undo is on, as the fallback for a snapshot that can't tell its
  // changes. This must stay ahead of the return below, which moves taken away.
  remember(Task{.listing = list(taken.folder),
                .id = id,
                .folder = *folder,
                .prompt = params.prompt,
                .kind = params.agent_kind,
                .model = params.model,
                .undo = taken.undo});
  return Started{.task_id = id, .agent = "", .snapshot = std::move(taken), .how = "new"};
}

void remember(Task record) {
  std::lock_guard hold(internal::tasks_lock());
  tasks().push_back(std::move(record));
}

// The change runs while the tasks lock is held, and std::mutex isn't recursive: calling find,
// update, forget or any other function here that takes the lock from inside it would deadlock.
void update(std::string_view id, const std::function<void(Task&)>& change) {
  std::lock_guard hold(internal::tasks_lock());
  auto found = std::ranges::find(tasks(), id, &Task::id);
  if (found != tasks().end()) change(*found);
}

bool forget(std::string_view id) {
  std::lock_guard hold(internal::tasks_lock());
  return std::erase_if(tasks(), [&](const Task& t) { return t.id == id; }) > 0;
}

// Returns a copy, which stays valid when the list grows or the task is forgotten, but doesn't
// follow later changes. To change the record itself, go through update.
std::optional<Task> find(std::string_view id) {
  std::lock_guard hold(internal::tasks_lock());
  auto found = std::ranges::find(tasks(), id, &Task::id);
  return found == tasks().end() ? std::nullopt : std::optional(*found);
}

std::vector<std::string> ids() {
  std::lock_guard hold(internal::tasks_lock());
  std::vector<std::string> out;
  for (const auto& t : tasks()) out.push_back(t.id);
  return out;
}

// Walks with its own stack instead of recursion. The folder is depth 0 and folders down to depth 7
// are opened, so "1/2/3/4/5/6/7/f" is listed and anything inside an eighth level isn't. Only
// entries that aren't folders are recorded and counted.
std::optional<Listing> list(const fs::path& folder) {
  Listing out;
  std::vector<std::pair<fs::path, int>> stack{{folder, 0}};
  while (!stack.empty()) {
    // Moved out before the pop, because the loop below pushes onto the same stack and may
    // reallocate it.
    auto [dir, depth] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    // A folder that can't be opened, or that fails midway, sets ec and ends its own loop only; the
    // walk goes on with the rest.
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      struct stat st {};
      // lstat doesn't follow symbolic links: a link is recorded as an entry of its own and a link
      // to a folder is never entered, so links can't cause a cycle or lead out of the folder. An
      // entry that vanished since it was read is skipped.
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (path.filename() != ".git" && depth + 1 <= 7) stack.emplace_back(path, depth + 1);
        continue;
      }
      out[utf8::lossy(path.lexically_relative(folder).string())] = {static_cast<std::uint64_t>(st.st_size),
                                                                    mtime_ns(st)};
      // Checked after each insertion: 20,000 entries still give a listing, the 20,001st gives
      // none. A cut-off listing would make compared report files as deleted that are merely not
      // listed.
      if (out.size() > kListLimit) return std::nullopt;
    }
  }
  return out;
}

// canonical follows links and removes "..", and needs the path to exist, so a path or root that is
// missing or can't be resolved counts as outside.
bool inside(const std::string& path, const std::string& root) {
  if (text::is_blank(root)) return false;
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  // Compares component by component, so "/home/al" doesn't contain "/home/alice" as a plain text
  // prefix would.
  auto [r, p] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
  // Either the whole root matched, or all but an empty last component, which is what a trailing
  // slash yields.
  return r == real_root.end() || (std::next(r) == real_root.end() && r->empty());
}

std::vector<Change> from_snapshot(const std::vector<snapshot::tree::Change>& changes) {
  std::vector<Change> out;
  for (const auto& c : changes) out.push_back({c.path, std::string(how_word(c.change))});
  return out;
}

// None means unknown and differs from an empty list, which means nothing changed: end_of falls
// back to the session's file count only for none. This may walk the folder, so recap_now calls it
// without the tasks lock.
std::optional<std::vector<Change>> changes_now(const Task& record) {
  if (record.undo)
    if (auto changes = snapshot::Store::everyday().changed_files(record.id)) return from_snapshot(*changes);
  if (!record.listing) return std::nullopt;
  auto now = list(record.folder);
  if (!now) return std::nullopt;
  return compared(*record.listing, *now);
}

namespace {

// What the record and `seen` tell, with the seen marks set in the record;
// none when the task ends now.
std::optional<Recap> before_end(Task& record, const Seen& seen, clocks::Steady now) {
  Recap recap = working(record, "", 0);
  // Once finished, the stored end is replayed whatever the agent does now, so an agent that takes
  // up other work can't reopen the task.
  if (record.finished) {
    recap.state = State::done;
    recap.line = record.finished->line;
    recap.open = record.finished->open;
    recap.changed = record.finished->changed;
    recap.failed = record.finished->failed;
    return recap;
  }
  // Reports the failure without setting finished, so the next recap judges the agent afresh.
  if (seen.failure) {
    recap.state = State::done;
    recap.failed = true;
    recap.line = *seen.failure;
    return recap;
  }
  if (seen.needs_you) {
    // An agent asking is there and in the middle of its work: once it stops
    // asking and sits idle (answered No, say) or goes, the task has ended.
    record.seen_working = record.seen_present = true;
    recap.state = State::needs_you;
    recap.line = "Waiting for you.";
    return recap;
  }
  if (seen.working) record.seen_working = true;
  // An agent that is gone has failed only if it was there once; one never seen may simply not have
  // appeared yet.
  const bool failed = seen.gone && record.seen_present;
  if (!seen.gone && !seen.starting) record.seen_present = true;
  if (seen.starting || seen.working)
    return working(record, seen.starting ? "Starting\u2026" : "Working\u2026", seen.files.size());
  // started is set only for agents that were already running. Such an agent may still look idle
  // from before the request, so for 20 seconds idleness without any sign of work isn't taken as
  // the end: at 5 seconds the recap says working, at 25 the next check decides.
  if (record.started && !record.seen_working && now - *record.started < 20s)
    return working(record, "Working\u2026", seen.files.size());
  // Ending needs some evidence: a reply, work seen earlier, or an agent that went away. Without it
  // the task stays working.
  if (!seen.said && !record.seen_working && !failed) return working(record, "Working\u2026", seen.files.size());
  return std::nullopt;
}

// The task's end, kept in the record, given the changes it made.
Recap end_of(Task& record, const Seen& seen, const std::optional<std::vector<Change>>& changes) {
  const bool failed = seen.gone && record.seen_present;
  Recap recap = working(record, "", 0);
  const auto sentence = seen.said ? first_sentence(*seen.said) : std::nullopt;
  Finished finished{.line = sentence ? *sentence
                            : failed ? "It stopped."
                                     : "Done.",
                    .changes = changes.value_or(std::vector<Change>{}),
                    .changed = changes ? changes->size() : seen.files.size(),
                    .failed = failed};
  finished.open = open_target(record.folder, finished.changes, seen.files);
  record.finished = finished;
  recap.state = State::done;
  recap.line = finished.line;
  recap.open = finished.open;
  recap.changed = finished.changed;
  recap.failed = failed;
  return recap;
}

}  // namespace

// Takes no lock, though it may walk the folder; the caller must make sure nobody else uses the
// record meanwhile.
Recap recap_of(Task& record, const Seen& seen, clocks::Steady now) {
  if (auto recap = before_end(record, seen, now)) return *recap;
  return end_of(record, seen, changes_now(record));
}

std::optional<Recap> recap_now(std::string_view id, const Seen& seen, clocks::Steady now) {
  // A copy, because the reference into the list is worthless once the lock is released.
  std::optional<Task> ending;
  {
    std::lock_guard hold(internal::tasks_lock());
    auto found = std::ranges::find(tasks(), id, &Task::id);
    if (found == tasks().end()) return std::nullopt;
    if (auto recap = before_end(*found, seen, now)) return recap;
    ending = *found;
  }
  // Counting the changes lists the folder: outside the lock.
  const auto changes = changes_now(*ending);
  std::lock_guard hold(internal::tasks_lock());
  // Looked up again: during the walk the list may have moved its records, or the task may have
  // been forgotten, which gives none.
  auto found = std::ranges::find(tasks(), id, &Task::id);
  if (found == tasks().end()) return std::nullopt;
  // Another recap ended it meanwhile: its end stands.
  if (found->finished) return before_end(*found, seen, now);
  return end_of(*found, seen, changes);
}

// Takes the first line that still has text once its marks are stripped, then cuts it at the first
// sentence end. "## Result" gives "Result", and a line of only dashes is skipped.
std::optional<std::string> first_sentence(std::string_view reply) {
  std::string_view found;
  for (std::string_view line : text::lines(reply)) {
    line = text::trim(line);
    while (line.starts_with('#')) line.remove_prefix(1);
    while (line.starts_with('-') || line.starts_with('*')) line.remove_prefix(1);
    line = text::trim(line);
    if (!line.empty()) {
      found = line;
      break;
    }
  }
  std::string plain;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] == '`') continue;
    // Drops both asterisks of a bold mark; a single one stays in the text.
    if (found.substr(i, 2) == "**") {
      ++i;
      continue;
    }
    plain += found[i];
  }
  std::string_view sentence = plain;
  for (std::size_t i = 0; i < sentence.size(); ++i) {
    if (sentence[i] != '.' && sentence[i] != '!' && sentence[i] != '?') continue;
    // A mark ends the sentence only before white space or at the end of the line, so "Moved to 2.5
    // today. All good." is cut after "today." and not inside "2.5".
    auto next = text::first(sentence.substr(i + 1));
    if (!next || text::is_space(next->value)) {
      sentence = sentence.substr(0, i + 1);
      break;
    }
  }
  sentence = text::trim(sentence);
  if (sentence.empty()) return std::nullopt;
  if (text::chars(sentence) <= 140) return std::string(sentence);
  // 139 characters and the ellipsis make the 140 allowed.
  return std::string(text::trim_end(text::first_chars(sentence, 139))) + "\u2026";
}

// Bytes that match no entry are copied one by one, which leaves other characters whole. Upper-case
// accents aren't folded, so low_risk_words lowers its text first.
std::string unaccented(std::string_view text) {
  static const std::array<std::pair<std::string_view, char>, 15> folds{{{"à", 'a'},
                                                                        {"â", 'a'},
                                                                        {"ä", 'a'},
                                                                        {"ç", 'c'},
                                                                        {"è", 'e'},
                                                                        {"é", 'e'},
                                                                        {"ê", 'e'},
                                                                        {"ë", 'e'},
                                                                        {"î", 'i'},
                                                                        {"ï", 'i'},
                                                                        {"ô", 'o'},
                                                                        {"ö", 'o'},
                                                                        {"ù", 'u'},
                                                                        {"û", 'u'},
                                                                        {"ü", 'u'}}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto fold = std::ranges::find_if(folds, [&](const auto& f) { return text.substr(i).starts_with(f.first); });
    if (fold != folds.end()) {
      out += fold->second;
      i += fold->first.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Compares whole words, so "push" is risky and "pushup" isn't. The lists are lower case and
// without accents, and the request is brought to that form first: "Détruis" becomes "détruis",
// then "detruis", which is listed. A new entry must be written the same way or it never matches.
bool low_risk_words(std::string_view request) {
  static const std::array<std::string_view, 124> risky{
      "delete",    "deletes",      "deleting",   "remove",      "removes",      "removing",     "rm",
      "erase",     "wipe",         "destroy",    "purge",       "trash",        "overwrite",    "push",
      "force",     "deploy",       "publish",    "ship",        "upload",       "send",         "email",
      "mail",      "tweet",        "install",    "uninstall",   "upgrade",      "sudo",         "brew",
      "npm",       "pip",          "drop",       "migrate",     "database",     "kill",         "shutdown",
      "reboot",    "buy",          "pay",        "purchase",    "ssh",          "curl",         "download",
      "password",  "secret",       "token",      "credentials", "supprime",     "supprimer",    "supprimez",
      "supprimes", "efface",       "effacer",    "effacez",     "vide",         "vider",        "videz",
      "ecrase",    "ecraser",      "ecrasez",    "detruis",     "detruire",     "detruisez",    "purge",
      "purger",    "purgez",       "corbeille",  "enleve",      "enlever",      "enlevez",      "retire",
      "retirer",   "retirez",      "vire",       "virer",       "pousse",       "pousser",      "poussez",
      "deploie",   "deployer",     "deployez",   "publie",      "publier",      "publiez",      "envoie",
      "envoyer",   "envoyez",      "televerse",  "televerser",  "courriel",     "mail",         "mel",
      "installe",  "installer",    "installez",  "desinstalle", "desinstaller", "desinstallez", "migre",
      "migrer",    "migrez",       "tue",        "tuer",        "tuez",         "eteins",       "eteindre",
      "eteignez",  "redemarre",    "redemarrer", "redemarrez",  "achete",       "acheter",      "achetez",
      "paie",      "paye",         "payer",      "payez",       "telecharge",   "telecharger",  "telechargez",
      "jeton",     "identifiants", "secrets",    "force",       "forcer"};
  std::string lowered;
  for (std::string_view rest = request; !rest.empty();) {
    auto c = text::first(rest);
    rest.remove_prefix(c->size);
    utf8::append(lowered, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c->value))));
  }
  const std::string folded = unaccented(lowered);
  // These hold spaces, so the word loop below could never match them; they are searched in the
  // whole text instead.
  for (std::string_view phrase :
       {"mot de passe", "mots de passe", "base de donnees", "bases de donnees", "mise en production"})
    if (folded.find(phrase) != std::string::npos) return false;
  std::string word;
  const auto risky_word = [&] { return !word.empty() && std::ranges::find(risky, word) != risky.end(); };
  for (std::string_view rest = folded; !rest.empty();) {
    auto c = text::first(rest);
    rest.remove_prefix(c->size);
    if (u_isalnum(static_cast<UChar32>(c->value))) {
      // rest has already moved past the character, so its bytes lie just before rest.data().
      word += std::string_view(rest.data() - c->size, c->size);
      continue;
    }
    if (risky_word()) return false;
    word.clear();
  }
  // The last word has no separator after it, so the loop hasn't checked it yet.
  return !risky_word();
}

}  // namespace task
