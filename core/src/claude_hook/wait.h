// The waiting side of Claude Code's permission hook: the requests waiting
// for the person (the pending table), the hook socket's server and the
// client that Claude Code starts.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "base/json/decode.h"
#include "question/question.h"
#include "sync/sync.h"

namespace claude_hook::wait {

// The service socket's path with ".sock" replaced by "-hooks.sock", or
// "-hooks" appended when it doesn't end so.
std::string socket_path_beside(std::string_view service_socket);
// The hook socket beside the app socket; why not, when there is no app socket.
std::expected<std::string, std::string> socket_path();

// What Claude Code writes on the hook's standard input; other keys are ignored.
struct HookInput {
  std::optional<std::string> cwd;
  std::string session_id;
  std::string tool_name;
  nlohmann::json tool_input;  // null when absent
};
inline auto json_record(const HookInput*) {
  return json::record(
      "HookInput", json::field("cwd", &HookInput::cwd), json::required("session_id", &HookInput::session_id),
      json::required("tool_name", &HookInput::tool_name), json::field("tool_input", &HookInput::tool_input));
}
// The request line read back; none unless it is one such record.
std::optional<HookInput> hook_input(std::string_view line);

enum class Decision { allow, deny };
// The decision as Claude Code reads it, compact, without a line end.
std::string output(Decision decision);

// The inbox question for a request: its tool's subject, command, file and
// description, with "Yes" and a declining "No".
question::Question question_for(const HookInput& input);

// The question a waiting request holds for the outside agent whose inbox
// entry has this pane id.
std::optional<question::Question> question(std::string_view pane_id);

// Hands the person's decision (deny, else allow) to the request waiting
// for that agent and takes it out; false when none waits or its waiter
// stopped listening.
bool answer(std::string_view pane_id, bool deny);

// A request in the table, from its waiter's side: the decision arrives on
// `decision` (true: deny) while `listening` is kept; a newer request for
// the same agent breaks it. Each request has its own serial.
struct Held {
  std::shared_ptr<void> listening;
  std::future<bool> decision;
  std::uint64_t serial = 0;
};
// Puts a request for the agent in the table, in place of one already there.
Held hold(std::string pane_id, question::Question question);
// Takes the request with that serial out, and no newer one.
void drop(std::string_view pane_id, std::uint64_t serial);

// Handles one hook connection to its end: reads the request, waits for
// the person until `limit_secs` - 10 seconds have passed since the
// request was read, as Claude Code's limit runs from it (checking every
// 300 ms for an answer and for a client that hung up), and writes the
// decision line, or a line end alone for no decision. The error of reading
// the request, switching the blocking mode or writing the reply.
std::expected<void, std::string> one(int connection, locks::Named<inbox::Inbox>& inbox, std::uint64_t limit_secs,
                                     clocks::Clock& clock = clocks::real());

// Binds the hook socket (0600, same-user peers only), hands its path to
// `bound` and serves it on threads of its own for the life of the process;
// returns at once. A socket that can't be set up is said on standard
// error, and the service goes on without it.
void serve(locks::Shared<inbox::Inbox> inbox, const std::function<void(std::string)>& bound = {});

// `wendle hook`: passes standard input to the socket as one line and
// prints a decision when one comes; prints nothing on any failure.
void client(const std::string& socket);

}  // namespace claude_hook::wait
