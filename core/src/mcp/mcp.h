// `wendle mcp --agent-file <path>`: the MCP server an agent's program starts
// to get the six talk tools. JSON-RPC 2.0, one message a line on standard
// input and output; every tool call goes on, with the agent's token, to the
// service's agent socket over one kept connection, and the service decides
// everything. One thread, one request in flight; nothing is written to disk.
//
// A call whose connection fails is sent once more on a new connection; a
// call whose reply was lost after it was sent is not, so no message is
// ever posted twice. A request line past the line limit is never held: it
// gets a parse error, with its id when the line's edges show it, so the
// agent's program doesn't wait on it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "process/process.h"
#include "talk/wire.h"

namespace mcp {

// A connection to the agent socket and what was read past the last line.
struct Connection {
  process::Fd fd;
  std::string buffer;
};

struct Core {
  talk::AgentFile file;
  std::uint64_t counter = 0;  // tool calls forwarded so far
  std::optional<Connection> connection;
};

// A tool call handed on: the service's result, or the text of what failed.
using Forward =
    std::function<std::expected<nlohmann::json, std::string>(Core&, std::string_view tool, const nlohmann::json& args)>;

// What is kept of a line longer than the line limit: its first and last
// bytes, at most `kEdge` of each.
struct Cut {
  static constexpr std::size_t kEdge = 4096;
  std::string head, tail;
};

// Hands each line read from `fd`, without its line feed, to `take` until
// the input ends or a call says stop (false). A line longer than the line
// limit is never held: `too_long` gets its edges once its end is read.
void input_lines(int fd, const std::function<bool(std::string_view line)>& take,
                 const std::function<bool(const Cut& cut)>& too_long);

// Serves standard input and output until input ends; the failure text of
// reading the agent file, if any.
std::optional<std::string> run(const std::string& agent_file);

// The reply line (without its line feed) to one message; none for a
// notification.
std::optional<std::string> handle(std::string_view line, Core& core, const Forward& forward);

// The reply line to a request too long to read: a parse error, with the
// request's id when one of its edges holds it whole.
std::string too_long(const Cut& cut);

// The request's "id" as the edges of a cut line show it: a member of the
// outer object read from the head, else the outer object's last member read
// from the tail; null when neither holds it whole.
nlohmann::json id_of(const Cut& cut);

// The six tools as tools/list gives them.
nlohmann::json tools();

// Sends the call to the agent socket and reads its reply.
std::expected<nlohmann::json, std::string> forward(Core& core, std::string_view tool, const nlohmann::json& args);

// What one reply line of the agent socket says: its result, or the text of
// its error.
std::expected<nlohmann::json, std::string> result_of(std::string_view reply);

}  // namespace mcp
