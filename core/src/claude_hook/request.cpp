// What a hook request carries and what goes back: the socket's path, the
// request read, the question made of it and the decision line.
#include <fmt/format.h>

#include "claude_hook/wait.h"
#include "common/socket_path.h"
#include "base/utf8/utf8.h"
#include "base/json/read.h"
#include "base/json/write.h"

namespace claude_hook::wait {
namespace {

// None covers input that isn't an object, a missing key and a value that isn't a string, so
// question_for can ask for any key, even when tool_input is null.
std::optional<std::string> text_at(const nlohmann::json& input, const char* key) {
  if (!input.is_object()) return std::nullopt;
  auto found = input.find(key);
  if (found == input.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A tool without a phrase of its own is shown under its raw name.
std::string subject_of(const std::string& tool) {
  if (tool == "Bash") return "Bash command";
  if (tool == "Edit" || tool == "MultiEdit") return "Edit file";
  if (tool == "Write") return "Create file";
  if (tool == "WebFetch") return "Fetch";
  return tool;
}

// The path's last component; the whole path when it has none ("/", "..").
std::string file_name(std::string_view path) {
  // Trailing slashes go first, so "/a/b/" gives "b"; the size check keeps "/" from becoming empty.
  std::string_view rest = path;
  while (rest.size() > 1 && rest.ends_with('/')) rest.remove_suffix(1);
  const auto slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  return utf8::lossy(last.empty() || last == ".." ? path : last);
}

}  // namespace

std::string socket_path_beside(std::string_view service_socket) {
  // The five characters of ".sock" are cut before the new ending goes on: "/run/x.sock" becomes
  // "/run/x-hooks.sock", while "/run/x" becomes "/run/x-hooks".
  if (service_socket.size() > 4 && service_socket.ends_with(".sock"))
    return fmt::format("{}-hooks.sock", service_socket.substr(0, service_socket.size() - 5));
  return fmt::format("{}-hooks", service_socket);
}

std::expected<std::string, std::string> socket_path() {
  auto app = socket_path::app();
  if (!app) return app;
  return socket_path_beside(*app);
}

// Text that isn't JSON, a value that isn't an object and a record without session_id or tool_name
// all end as none, which the server answers with a bare line end.
std::optional<HookInput> hook_input(std::string_view line) {
  auto value = json::parse(line);
  if (!value || !value->is_object()) return std::nullopt;
  auto input = json::decode<HookInput>(*value);
  if (!input) return std::nullopt;
  return std::move(*input);
}

std::string output(Decision decision) {
  // The outer braces hold a list of key and value pairs, which nlohmann::json turns into an
  // object; with a single pair of braces this would be a list of two strings.
  nlohmann::json said = {{"behavior", "allow"}};
  if (decision == Decision::deny) said = {{"behavior", "deny"}, {"message", "The user declined this in Vorn."}};
  return json::wire({{"hookSpecificOutput", {{"decision", said}, {"hookEventName", "PermissionRequest"}}}});
}

question::Question question_for(const HookInput& input) {
  question::Question q;
  q.subject = subject_of(input.tool_name);
  q.prompt = "Do you want to proceed?";
  q.detail = text_at(input.tool_input, "description");
  q.command = text_at(input.tool_input, "command");
  // The address stands in only when there is no command, so a request with both shows the command.
  if (!q.command) q.command = text_at(input.tool_input, "url");
  if (auto path = text_at(input.tool_input, "file_path")) q.file = file_name(*path);
  q.choices = {question::Choice{.label = "Yes", .key = 1, .selected = true},
               question::Choice{.label = "No", .key = 2, .declines = true}};
  q.confidence = question::Confidence::certain;
  q.answer_by = question::AnswerBy::digit;
  q.side_effects = true;
  q.agent = question::Agent::claude;
  return q;
}

}  // namespace claude_hook::wait
