// Bringing the cloud machine's agents back after a pause: the list of
// Claude Code and Codex agents in "resume.json" (rebuilt from the local
// service's inbox in every pass of the host's loop), the arguments that
// resume an agent's session, and the restore the resume worker runs on a
// cold start: the old panes cleared, each agent started again in a fresh
// pane of its folder, and the ones that were at work told of the pause.
//
// Thread rule: the list is a plain value owned by the host's loop; the
// restore works on its own copies and through the pane server's command
// line, taking no lock.
//
//   auto list = cloud::resume::Resume::load(data / "resume.json");   // never fails
//   auto next = cloud::resume::Resume::from_inbox(list, inbox, panes);
//   if (next != list) (void)next.save(data / "resume.json");
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/json/decode.h"
#include "panex/flocket.h"

namespace cloud::resume {

// What the resume worker and the host's loop tell an agent whose wait the
// pause broke.
inline constexpr std::string_view paused_text =
    "Vorn Cloud paused while you waited and has just started again. Carry on where you left off; if you were "
    "asking the user something, ask again.";

struct Row {
  std::string kind;
  std::string name;
  std::optional<std::string> session_id;
  std::string cwd;
  std::optional<std::string> task_id;
  std::optional<std::string> title;
  std::string was;  // "waiting", "working" or "idle"
  bool operator==(const Row&) const = default;

  // The agent program's arguments that resume the session, the id as one
  // argument of its own; an id the program would read as an option (a
  // leading "-"), or one with control characters, counts as none.
  static std::vector<std::string> args(const Row& row);
};

struct Resume {
  uint32_t v = 1;
  std::vector<Row> agents;
  bool operator==(const Resume&) const = default;

  // The file's list; an empty one when it is missing or not a list.
  static Resume load(const std::filesystem::path& path);
  static std::expected<void, std::error_code> save(const Resume& list, const std::filesystem::path& path);
  // The agents of the inbox that can be resumed, their session ids read
  // now or carried over from `previous`.
  static Resume from_inbox(const Resume& previous, const nlohmann::json& inbox, const panex::Flocket& panes);
  // The file's text: two-space indent, keys in record order, nulls written.
  std::string text() const;
};

// The text's list, read leniently; why not.
std::expected<Resume, std::string> parse(std::string_view text);

// Phase one's limits: the first look after `settle` with no leftovers ends
// it; leftovers hold it `settle` + `hold` at most.
struct Pace {
  std::chrono::milliseconds settle{8'000};
  std::chrono::milliseconds hold{20'000};
  std::chrono::milliseconds ready{60'000};
};

// Clears what is left of the rows' panes, starts each again and tells the
// ones at work (not `asked`) that the machine paused; (name, why) of each
// that didn't come back as it should.
std::vector<std::pair<std::string, std::string>> restore(const panex::Flocket& panes, const std::vector<Row>& rows,
                                                         const std::vector<std::string>& asked,
                                                         clocks::Clock& clock = clocks::real(), Pace pace = {});

inline auto json_record(const Row*) {
  return json::record("Row", json::required("kind", &Row::kind), json::required("name", &Row::name),
                      json::field("session_id", &Row::session_id), json::required("cwd", &Row::cwd),
                      json::field("task_id", &Row::task_id), json::field("title", &Row::title),
                      json::required("was", &Row::was));
}
inline auto json_record(const Resume*) {
  return json::record("Resume", json::required("v", &Resume::v), json::required("agents", &Resume::agents));
}

}  // namespace cloud::resume
