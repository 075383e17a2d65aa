/*
 * Keeps a list of resumable agents as JSON and starts them again from it. `from_inbox` builds each
 * list afresh and turns to the previous one only for session ids it can't read now. `restore`
 * first closes the workspaces of agents that still carry the rows' names, then takes the rows in
 * order: open a workspace, start the agent with `Row::args`, and prompt it if it wasn't idle. A
 * row that fails is noted in the result and the next one goes on.
 */
#include "cloud/resume/resume.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "cloud/host/host.h"
#include "cloud/store/store.h"
#include "panex/verbs.h"

namespace cloud::resume {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

namespace {

// A list of a machine's agents is a few kilobytes.
constexpr size_t kMostFile = size_t{4} << 20;
constexpr size_t kMostSessionId = 512;

Ordered or_null(const std::optional<std::string>& text) { return text ? Ordered(*text) : Ordered(nullptr); }

// Name and folder must both match, so an agent of the same name in another folder doesn't inherit
// the session. The first match decides, even if it has no id.
std::optional<std::string> session_from(const Resume& previous, const std::string& name, const std::string& cwd) {
  for (const auto& row : previous.agents)
    if (row.name == name && row.cwd == cwd) return row.session_id;
  return std::nullopt;
}

// The agents of the instance left over from the rows' old panes.
std::vector<panex::Agent> leftovers(const panex::Flocket& panes, const std::vector<Row>& rows) {
  auto listed = panex::list_agents(panes);
  std::vector<panex::Agent> left;
  // A failed listing looks like no leftovers; `clear_old_panes` keeps looking until `settle` has
  // passed, so one failure doesn't end the clearing early.
  if (!listed) return left;
  for (auto& agent : *listed) {
    const std::string& name = agent.name ? *agent.name : agent.pane_id;
    if (std::ranges::any_of(rows, [&](const Row& row) { return row.name == name; })) left.push_back(std::move(agent));
  }
  return left;
}

// Before `settle` is over an empty look proves nothing, as an old pane may still turn up. With the
// default pace, no leftovers end it at about 8 s, leftovers gone at 12 s end it at the next look,
// and stubborn ones are given up at about 28 s.
void clear_old_panes(const panex::Flocket& panes, const std::vector<Row>& rows, clocks::Clock& clock,
                     const Pace& pace) {
  const auto deadline = clock.now() + pace.settle;
  while (true) {
    auto left = leftovers(panes, rows);
    if (!left.empty()) {
      for (const auto& agent : left) {
        // The part before the colon names the workspace: "w3:1" closes "w3". The result is ignored
        // because the next look shows whether the agent is gone.
        if (auto colon = agent.pane_id.find(':'); colon != std::string::npos) {
          (void)panes.run({"workspace", "close", agent.pane_id.substr(0, colon)});
        }
      }
      if (clock.now() >= deadline + pace.hold) return;
      clock.sleep(std::chrono::seconds(1));
      continue;
    }
    if (clock.now() >= deadline) return;
    clock.sleep(std::chrono::milliseconds(500));
  }
}

// A session id as an argument may carry it: any text the agent's program
// reads as a value, never as an option or a line of its own.
bool usable_session(std::string_view id) {
  // The cast keeps UTF-8 ids usable: where char is signed, bytes from 0x80 up would be negative
  // and count as control characters.
  return !id.empty() && id.size() <= kMostSessionId && !id.starts_with('-') &&
         std::ranges::none_of(id, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

// Without a usable id the program is asked for its latest session instead, so a bad id costs
// precision but not the restart.
std::vector<std::string> Row::args(const Row& row) {
  const bool known = row.session_id && usable_session(*row.session_id);
  if (row.kind == "codex")
    return known ? std::vector<std::string>{"resume", *row.session_id} : std::vector<std::string>{"resume", "--last"};
  return known ? std::vector<std::string>{"--resume", *row.session_id} : std::vector<std::string>{"--continue"};
}

std::expected<Resume, std::string> parse(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  auto list = json::decode<Resume>(*value);
  if (!list) return std::unexpected(list.error());
  return std::move(*list);
}

Resume Resume::load(const fs::path& path) {
  auto bytes = files::read(path, kMostFile);
  if (!bytes) return Resume{};
  return parse(*bytes).value_or(Resume{});
}

std::string Resume::text() const {
  // The ordered type writes keys in the order they are assigned, so moving a line below changes
  // the file.
  Ordered out;
  out["v"] = v;
  out["agents"] = Ordered::array();
  for (const auto& row : agents) {
    Ordered r;
    r["kind"] = row.kind;
    r["name"] = row.name;
    r["session_id"] = or_null(row.session_id);
    r["cwd"] = row.cwd;
    r["task_id"] = or_null(row.task_id);
    r["title"] = or_null(row.title);
    r["was"] = row.was;
    out["agents"].push_back(std::move(r));
  }
  return json::pretty(out);
}

std::expected<void, std::error_code> Resume::save(const Resume& list, const fs::path& path) {
  return store::write_private(path, list.text());
}

Resume Resume::from_inbox(const Resume& previous, const Json& inbox, const panex::Flocket& panes) {
  Resume next;
  const Json& entries = host::member_at(inbox, "entries");
  // An inbox without an `entries` array gives an empty list, not `previous`.
  if (!entries.is_array()) return next;
  for (const auto& entry : entries) {
    const auto kind = host::text_at(entry, "kind");
    const auto cwd = host::text_at(entry, "cwd");
    // A missing `kind` differs from both names, so the entry is skipped before `*kind` is read.
    if ((kind != "claude" && kind != "codex") || host::text_at(entry, "origin") != "vorn" || !cwd) continue;
    Row row;
    row.kind = *kind;
    row.name = host::text_at(entry, "target").value_or("");
    row.cwd = *cwd;
    row.session_id = host::session_of(panes, row.kind, host::text_at(entry, "pane_id").value_or(""), row.cwd);
    // The id read now wins, since an agent may have moved to a new session; the old one only fills
    // a gap.
    if (!row.session_id) row.session_id = session_from(previous, row.name, row.cwd);
    // `needs_you` outranks `reported`: an entry with both true and "working" is "waiting". Only a
    // JSON true counts, not 1 or "true".
    if (host::member_at(entry, "needs_you") == true) {
      row.was = "waiting";
    } else {
      row.was = host::text_at(entry, "reported") == "working" ? "working" : "idle";
    }
    row.task_id = host::text_at(entry, "task_id");
    row.title = host::text_at(entry, "title");
    next.agents.push_back(std::move(row));
  }
  return next;
}

std::vector<std::pair<std::string, std::string>> restore(const panex::Flocket& panes, const std::vector<Row>& rows,
                                                         const std::vector<std::string>& asked, clocks::Clock& clock,
                                                         Pace pace) {
  // Has to finish before the first start: leftovers are found by name, so clearing later would
  // close the new agents too.
  clear_old_panes(panes, rows, clock, pace);
  std::vector<std::pair<std::string, std::string>> missed;
  for (const auto& row : rows) {
    std::error_code ec;
    // With `ec` the test doesn't throw; a folder that can't be examined counts as gone.
    if (!fs::is_directory(row.cwd, ec)) {
      missed.emplace_back(row.name, "its folder is gone");
      continue;
    }
    fmt::print(stderr, "host: bringing {} back in {}\n", row.name, row.cwd);
    auto started = [&]() -> panex::Done {
      auto opened = panex::open_workspace(panes, row.cwd, row.name);
      if (!opened) return std::unexpected(opened.error());
      auto agent = panex::start_with(panes, row.name, row.kind, opened->root_pane, Row::args(row), clock);
      if (!agent) return std::unexpected(agent.error());
      return {};
    }();
    fmt::print(stderr, "host: {} started ({})\n", row.name, started ? "ok" : "failed");
    if (!started) {
      missed.emplace_back(row.name, started.error().text());
      continue;
    }
    // A "waiting" row is prompted unless its name is in `asked`; an "idle" one never is.
    if (row.was == "idle" || std::ranges::find(asked, row.name) != asked.end()) continue;
    // Running out of time here only changes the log line. The prompt is tried anyway, and only its
    // failure puts the running agent into `missed`.
    auto ready = panex::wait_ready(panes, row.name, uint64_t(pace.ready.count()));
    fmt::print(stderr, "host: {} is back ({})\n", row.name, ready ? "ready" : "not ready yet");
    if (auto told = panex::prompt(panes, row.name, std::string(paused_text)); !told) {
      missed.emplace_back(row.name,
                          fmt::format("it came back, but wasn't told it was paused ({})", told.error().text()));
    }
  }
  return missed;
}

}  // namespace cloud::resume
