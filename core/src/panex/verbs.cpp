/*
 * Turns each pane-server operation into a command line run through the flocket, or into a socket
 * request for those that go through `asked`. `asked` tries the socket first and falls back to the
 * command when there is no socket file or the exchange ends in an I/O error. Prompts and keys have
 * a second fallback: when the server no longer knows the agent by name, `pane_of` finds its pane
 * and the input goes there. Nothing is kept between calls, so each one looks for the socket again.
 */
#include "panex/verbs.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/json/read.h"
#include "base/utf8/utf8.h"
#include "panex/socket.h"

namespace panex {
namespace {

using Args = std::vector<std::string>;

// How long `start_with` goes on after busy refusals, and its pause between tries.
constexpr auto kBusyWindow = std::chrono::seconds(5);
constexpr auto kBusyPause = std::chrono::milliseconds(250);

template <class T>
Result<T> run_json(const Flocket& f, const Args& args) {
  auto out = f.run(args);
  if (!out) return std::unexpected(out.error());
  return decode_reply<T>(*out);
}

// For verbs whose output says nothing the caller needs; only success or the error is passed on.
Done run_done(const Flocket& f, const Args& args) {
  auto out = f.run(args);
  if (!out) return std::unexpected(out.error());
  return {};
}

Args joined(Args head, const Args& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The server's socket when its file is there: a question it answers over
// its socket costs no program's start.
std::optional<socket::Client> socket_of(const Flocket& f) {
  // The error code overload makes a path that can't be examined count as no socket, where the
  // other overload would throw. The file being there doesn't prove that a server listens; `asked`
  // deals with that.
  auto path = f.socket_path();
  std::error_code ec;
  if (!path || !std::filesystem::is_socket(*path, ec)) return std::nullopt;
  return socket::Client(*path, time_limit({}));
}

// Asked over the socket where there is one, by the command line where
// there is none or it can't be reached (a file left by a server that
// ended).
template <class T, class BySocket, class ByCommand>
Result<T> asked(const Flocket& f, BySocket by_socket, ByCommand by_command) {
  // Any error other than I/O is the answer and goes back as it is: a refusal means the server was
  // reached, and the command would only put the same question to it again.
  if (auto client = socket_of(f)) {
    Result<T> got = by_socket(*client);
    if (got || !std::holds_alternative<Error::Io>(got.error().kind)) return got;
  }
  return by_command();
}

// The server no longer knows the agent by its name: reach it by its pane.
bool gone_by_name(const Done& done) {
  // The code alone isn't enough, as "agent_not_ready" is also what `start_with` takes for an agent
  // that started. The message tells the two apart. `std::get` relies on the refusal test before
  // it, since it throws on another kind of error.
  if (done || !done.error().refused_with("agent_not_ready")) return false;
  return std::get<Error::Refused>(done.error().kind).message.find("not an active named agent") != std::string::npos;
}

}  // namespace

std::string_view word(Source source) {
  switch (source) {
    case Source::Visible:
      return "visible";
    case Source::Recent:
      return "recent";
    case Source::RecentUnwrapped:
      return "recent-unwrapped";
    case Source::Detection:
      return "detection";
  }
  // Reached only by a value outside the enum.
  return "visible";
}

Result<std::vector<ListedPane>> list_panes(const Flocket& f) {
  return asked<std::vector<ListedPane>>(
      f, [](const socket::Client& c) { return c.list_panes(); },
      [&]() -> Result<std::vector<ListedPane>> {
        auto list = run_json<PaneList>(f, {"pane", "list"});
        if (!list) return std::unexpected(list.error());
        return std::move(list->panes);
      });
}

// Walks result, pane, terminal_title by hand, because a missing step is no error here:
// {"result":{"pane":{}}} fails at the third key and gives "". Only a failed run or text that isn't
// JSON gives an error.
Result<std::string> pane_title(const Flocket& f, const std::string& pane) {
  auto out = f.run({"pane", "get", pane});
  if (!out) return std::unexpected(out.error());
  auto value = json::parse(*out);
  if (!value) return std::unexpected(Error::failed(value.error()));
  // Points into `value`, so `value` must outlive the walk.
  const nlohmann::json* at = &*value;
  for (const char* key : {"result", "pane", "terminal_title"}) {
    if (!at->is_object()) return "";
    auto it = at->find(key);
    if (it == at->end()) return "";
    at = &*it;
  }
  return at->is_string() ? at->get<std::string>() : "";
}

// The 30000 is the command's own time limit for one try, apart from the busy window measured here.
Result<bool> start_with(const Flocket& f, const std::string& name, const std::string& kind, const std::string& pane,
                        const std::vector<std::string>& args, clocks::Clock& clock) {
  Args verb{"agent", "start", name, "--kind", kind, "--pane", pane, "--timeout", "30000"};
  // Words after "--" belong to the started program, so an argument such as "--model" isn't taken
  // for an option of this command.
  if (!args.empty()) {
    verb.push_back("--");
    verb.insert(verb.end(), args.begin(), args.end());
  }
  // Taken before the first try, so the time the commands themselves run counts towards the window.
  // At least one try is made, and one begun just inside the 5 seconds still runs to its end.
  auto first = clock.now();
  for (;;) {
    auto done = run_done(f, verb);
    if (done) return false;
    // Must come before the error return: the agent is running, so handing back an error would make
    // the caller think that nothing started.
    if (done.error().refused_with("agent_not_ready")) return true;
    if (!done.error().refused_with("agent_pane_busy") || clock.now() - first >= kBusyWindow)
      return std::unexpected(done.error());
    clock.sleep(kBusyPause);
  }
}

Done wait_ready(const Flocket& f, const std::string& name, uint64_t milliseconds) {
  return run_done(f, {"agent", "wait", name, "--until", "idle", "--timeout", std::to_string(milliseconds)});
}

Result<std::vector<Agent>> list_agents(const Flocket& f) {
  return asked<std::vector<Agent>>(
      f, [](const socket::Client& c) { return c.list_agents(); },
      [&]() -> Result<std::vector<Agent>> {
        auto list = run_json<AgentList>(f, {"agent", "list"});
        if (!list) return std::unexpected(list.error());
        return std::move(list->agents);
      });
}

Result<Pane> current_pane(const Flocket& f) {
  auto got = run_json<PaneResult>(f, {"pane", "current"});
  if (!got) return std::unexpected(got.error());
  return std::move(got->pane);
}

Done report_agent(const Flocket& f, const std::string& pane, const std::string& agent, const std::string& state,
                  uint64_t seq) {
  return run_done(f, {"pane", "report-agent", pane, "--source", "custom:vorn", "--agent", agent, "--state", state,
                      "--seq", std::to_string(seq)});
}

Done release_agent(const Flocket& f, const std::string& pane, const std::string& agent, uint64_t seq) {
  return run_done(
      f, {"pane", "release-agent", pane, "--source", "custom:vorn", "--agent", agent, "--seq", std::to_string(seq)});
}

Result<Opened> open_workspace(const Flocket& f, const std::string& cwd, const std::string& label) {
  auto made = run_json<WorkspaceCreated>(f, {"workspace", "create", "--no-focus", "--cwd", cwd, "--label", label});
  if (!made) return std::unexpected(made.error());
  return Opened{std::move(made->workspace.workspace_id), std::move(made->root_pane.pane_id)};
}

// Each key is an argument of its own, in the order given.
Done send_pane_keys(const Flocket& f, const std::string& pane, const std::vector<std::string>& keys) {
  return run_done(f, joined({"pane", "send-keys", pane}, keys));
}

// The pane is used only after the refusal `gone_by_name` recognises. After any other error the
// keys are not sent through the pane, and that error is returned.
Done send_key_sequence(const Flocket& f, const std::string& agent, const std::vector<std::string>& keys) {
  auto done = asked<void>(
      f,
      [&](const socket::Client& c) -> Done {
        auto sent = c.call("inbox:agent.send_keys", "agent.send_keys", {{"keys", keys}, {"target", agent}});
        if (!sent) return std::unexpected(sent.error());
        return {};
      },
      [&] {
        return run_done(f, joined({"agent", "send-keys", agent}, keys));
      });
  if (!gone_by_name(done)) return done;
  auto pane = pane_of(f, agent);
  if (!pane) return std::unexpected(pane.error());
  return send_pane_keys(f, *pane, keys);
}

Result<std::vector<ForegroundProcess>> foreground_processes(const Flocket& f, const std::string& pane) {
  return asked<std::vector<ForegroundProcess>>(
      f, [&](const socket::Client& c) { return c.foreground_processes(pane); },
      [&]() -> Result<std::vector<ForegroundProcess>> {
        auto info = run_json<ProcessInfoResult>(f, {"pane", "process-info", "--pane", pane});
        if (!info) return std::unexpected(info.error());
        return std::move(info->process_info.foreground_processes);
      });
}

// Returns the command's output without decoding it, while the socket way takes the text out of its
// reply.
Result<std::string> read(const Flocket& f, const std::string& agent, Source source, std::optional<uint32_t> lines,
                         bool ansi) {
  Args verb{"agent", "read", agent, "--source", std::string(word(source)), "--format", ansi ? "ansi" : "text"};
  if (lines) {
    verb.push_back("--lines");
    verb.push_back(std::to_string(*lines));
  }
  // `read_visible` has no parameter for a source or a line count, so a read that needs either must
  // go by the command.
  if (source != Source::Visible || lines) return f.run(verb);
  return asked<std::string>(
      f, [&](const socket::Client& c) { return c.read_visible(agent, ansi); }, [&] { return f.run(verb); });
}

// Line feeds become spaces before typing, because in a pane each could count as enter and send the
// prompt in pieces: "fix this\nthen test" is typed as "fix this then test". Enter is sent only
// when the typing succeeded, so a failure doesn't submit whatever stood in the input.
Done prompt(const Flocket& f, const std::string& agent, const std::string& text) {
  auto done = run_done(f, {"agent", "prompt", agent, "--", text});
  if (!gone_by_name(done)) return done;
  auto pane = pane_of(f, agent);
  if (!pane) return std::unexpected(pane.error());
  std::string line = text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  if (auto typed = send_text(f, *pane, line); !typed) return typed;
  return send_pane_keys(f, *pane, {"enter"});
}

Result<std::string> pane_of(const Flocket& f, const std::string& agent) {
  auto got = run_json<agent_get::Got>(f, {"agent", "get", agent});
  if (!got) return std::unexpected(got.error());
  return std::move(got->agent.pane_id);
}

// The layout lists several panes, so the asked one is picked out by its id. Not finding it is an
// empty result, kept apart from a failed command.
Result<std::optional<Size>> pane_size(const Flocket& f, const std::string& pane) {
  auto laid = run_json<LayoutResult>(f, {"pane", "layout", "--pane", pane});
  if (!laid) return std::unexpected(laid.error());
  for (const auto& p : laid->layout.panes)
    if (p.pane_id == pane) return p.rect;
  return std::nullopt;
}

Result<std::string> read_pane(const Flocket& f, const std::string& pane, uint32_t lines) {
  return f.run(
      {"pane", "read", pane, "--source", "recent-unwrapped", "--lines", std::to_string(lines), "--format", "text"});
}

Done send_text(const Flocket& f, const std::string& pane, const std::string& text) {
  return run_done(f, {"pane", "send-text", pane, "--", text});
}

// Expects two words: "panex 1.2.3" gives "1.2.3". With fewer words or another first word, the
// whole output becomes the error's text. It is made valid UTF-8 first, as it may end up in that
// message.
Result<std::string> installed_version() {
  process::Command c{.program = "panex", .args = {"--version"}, .timeout = time_limit({})};
  auto done = output(c);
  if (!done) return std::unexpected(done.error());
  auto text = utf8::lossy(done->out);
  std::istringstream words(text);
  std::string first, second;
  if (words >> first >> second && first == "panex") return second;
  return std::unexpected(Error::failed(text));
}

// The empty test must come first, since name[0] is read after it. "a-1" passes; "1a", "A" and a
// name of 33 bytes don't. Plain character ranges keep the answer independent of the locale.
bool valid_agent_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

}  // namespace panex
