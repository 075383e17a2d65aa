/*
 * Wires an agent to the talk tools by writing files under `mcp` and returning the words its launch
 * needs. `wire` checks the name, draws a secret, writes the agent file, and only then enters the
 * token in the shared table, before the agent kind decides on a configuration. The configurations
 * carry the path of the agent file, never the token itself. `Tokens::load` reads the same agent
 * files back, so file and table must agree on each name's token. `helper_exe` supplies the program
 * that the configurations start.
 */
#include "talk/wire.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "agent_kind/agent_kind.h"
#include "base/files/files.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "session/opencode.h"
#include "setup_agents/setup_agents.h"
#include "talk/talk.h"

namespace talk {

namespace fs = std::filesystem;

// An agent file holds a name, a token and a socket path.
constexpr std::size_t kMostAgentFileBytes = 64 << 10;

std::expected<std::string, std::error_code> random_secret() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[32];
  // A short read counts as failure too, so a secret is never made from fewer than 32 bytes.
  if (!random || !random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
    return std::unexpected(std::make_error_code(std::errc::io_error));
  std::string out;
  // Two digits per byte keep the length fixed: 10 becomes "0a", not "a".
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string allowed_tools() {
  std::string out;
  for (std::string_view tool : kTools) out += fmt::format("{}mcp__vorn__{}", out.empty() ? "" : ",", tool);
  return out;
}

std::string agent_file_text(const AgentFile& file) {
  return json::pretty({{"agent", file.agent}, {"token", file.token}, {"socket", file.socket}});
}

std::expected<AgentFile, std::string> agent_file_from(std::string_view text) { return json::read<AgentFile>(text); }

Tokens Tokens::load(const fs::path& data) {
  Tokens tokens;
  std::error_code error;
  // With the error code given, a missing `mcp` folder yields no items, and the table starts empty.
  for (const auto& item : fs::directory_iterator(data / "mcp", error)) {
    // The folder also holds the `.json` configurations written below, which are not agent files.
    if (item.path().extension() != ".agent") continue;
    if (auto text = files::read(item.path(), kMostAgentFileBytes))
      if (auto file = agent_file_from(*text)) tokens.names_[file->token] = file->agent;
  }
  return tokens;
}

// The loop neither stops at a match nor leaves a comparison early. `differ` gathers the bits of
// every mismatch and stays zero only when all characters agree.
std::optional<std::string> Tokens::agent(std::string_view token) const {
  std::optional<std::string> found;
  for (const auto& [stored, name] : names_) {
    if (stored.size() != token.size()) continue;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i) differ |= static_cast<unsigned char>(stored[i] ^ token[i]);
    if (differ == 0 && !found) found = name;
  }
  return found;
}

std::vector<std::string> Tokens::wired() const {
  std::vector<std::string> out;
  for (const auto& [token, name] : names_) out.push_back(name);
  return out;
}

void Tokens::insert(std::string token, std::string name) {
  // One name holds one token: the old entry goes first, so an agent wired again can't be reached
  // by its earlier token.
  std::erase_if(names_, [&](const auto& entry) { return entry.second == name; });
  names_[std::move(token)] = std::move(name);
}

fs::path helper_exe(const fs::path& data) {
  std::error_code error;
  const fs::path running = fs::read_symlink("/proc/self/exe", error);
  if (error) return "wendle";
  return helper_exe(data, running);
}

fs::path helper_exe(const fs::path& data, const fs::path& running) {
  std::error_code error;
  const fs::path target = data / "bin" / "wendle";
  const fs::path real_target = fs::canonical(target, error);
  // When the app already runs from the copy, there is nothing to refresh. A target that doesn't
  // exist yet sets `error` and falls through to the copying.
  if (!error && real_target == fs::canonical(running, error) && !error) return target;
  if (files::same_bytes(running, target)) return target;
  // The copy is built beside the target and renamed over it, so the target is never seen half
  // written, and a helper still running from the old file keeps it. Each step runs only if the one
  // before succeeded.
  fs::path partial = target;
  partial += ".partial";
  fs::create_directories(target.parent_path(), error);
  if (!error) fs::remove(partial, error);
  if (!error) fs::copy_file(running, partial, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(partial, target, error);
  if (!error) return target;
  // A part of a copy would only take the space a nearly full disk has left.
  std::error_code ignored;
  fs::remove(partial, ignored);
  return running;
}

// Names become file names in `mcp`, so "/" must fail, and the rule on the first character rules
// out "..".
bool wireable(std::string_view name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

namespace {

std::string pretty_sorted(const nlohmann::json& value) {
  // Invalid UTF-8 is replaced rather than thrown on, which is what `dump` does by default.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A TOML basic string: backslashes doubled, double quotes escaped.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::expected<std::vector<std::string>, std::error_code> claude(const fs::path& mcp, const std::string& name,
                                                                const std::string& helper,
                                                                const std::string& agent_file) {
  const fs::path config = mcp / (name + ".json");
  // The JSON library makes a braced list an object only when each element is a pair led by a
  // string, so the three strings of `args` become an array.
  const nlohmann::json servers = {
      {"mcpServers", {{"vorn", {{"args", {"mcp", "--agent-file", agent_file}}, {"command", helper}}}}}};
  if (auto written = write_private(config, pretty_sorted(servers)); !written) return std::unexpected(written.error());
  return std::vector<std::string>{"--mcp-config", utf8::lossy(config.string()), "--allowedTools", allowed_tools()};
}

// Codex gets everything as `-c` overrides and no file of its own. Their values are read as TOML,
// hence the quoting. Six words set up the server and two more go to each tool, 18 for six tools.
std::vector<std::string> codex(const std::string& helper, const std::string& agent_file) {
  std::vector<std::string> tools;
  for (std::string_view tool : kTools) tools.push_back(toml_string(tool));
  std::vector<std::string> out = {"-c",
                                  "mcp_servers.vorn.command=" + toml_string(helper),
                                  "-c",
                                  fmt::format("mcp_servers.vorn.args=[{}, {}, {}]", toml_string("mcp"),
                                              toml_string("--agent-file"), toml_string(agent_file)),
                                  "-c",
                                  fmt::format("mcp_servers.vorn.enabled_tools=[{}]", fmt::join(tools, ", "))};
  for (std::string_view tool : kTools) {
    out.push_back("-c");
    out.push_back(fmt::format("mcp_servers.vorn.tools.{}.approval_mode=\"approve\"", tool));
  }
  return out;
}

nlohmann::json opencode_config(const std::string& helper, const std::string& agent_file) {
  const nlohmann::json command = {helper, "mcp", "--agent-file", agent_file};
  auto program = setup_agents::find(setup_agents::Kind::open_code);
  // Version 2 takes servers nested under `mcp` and a list of permission rules. Every other case,
  // including no program found, gets the flat form with one `permission` object.
  if (program && setup_agents::opencode_major(*program) == 2) {
    nlohmann::json permissions = nlohmann::json::array();
    for (std::string_view tool : kTools)
      permissions.push_back({{"action", fmt::format("vorn_{}", tool)}, {"effect", "allow"}, {"resource", "*"}});
    return {{"mcp", {{"servers", {{"vorn", {{"codemode", false}, {"command", command}, {"type", "local"}}}}}}},
            {"permissions", std::move(permissions)}};
  }
  nlohmann::json permission = nlohmann::json::object();
  for (std::string_view tool : kTools) permission[fmt::format("vorn_{}", tool)] = "allow";
  return {{"mcp", {{"vorn", {{"command", command}, {"enabled", true}, {"type", "local"}}}}},
          {"permission", std::move(permission)}};
}

}  // namespace

std::expected<std::vector<std::string>, std::error_code> wire(const fs::path& data, locks::Named<Tokens>& tokens,
                                                              const std::string& name, std::string_view kind,
                                                              const std::string& socket, const fs::path& helper) {
  // Comes before anything is written, because the name becomes part of the paths below.
  if (!wireable(name)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  auto token = random_secret();
  if (!token) return std::unexpected(token.error());
  const fs::path mcp = data / "mcp";
  const fs::path agent_file = mcp / (name + ".agent");
  if (auto written = write_private(agent_file, agent_file_text({name, *token, socket})); !written)
    return std::unexpected(written.error());
  // Entered only once the file is written: if that write fails, the table still holds the name's
  // earlier token. A configuration that fails later leaves the new token in place.
  tokens.with([&](Tokens& t) { t.insert(*token, name); });
  const std::string helper_text = utf8::lossy(helper.string());
  const std::string file_text = utf8::lossy(agent_file.string());
  if (agent_kind::parse(kind) == agent_kind::Kind::claude) return claude(mcp, name, helper_text, file_text);
  if (agent_kind::parse(kind) == agent_kind::Kind::codex) return codex(helper_text, file_text);
  if (agent_kind::parse(kind) == agent_kind::Kind::opencode) {
    const fs::path config = mcp / (name + ".opencode.json");
    if (auto written = write_private(config, pretty_sorted(opencode_config(helper_text, file_text))); !written)
      return std::unexpected(written.error());
    // This word is an environment assignment, not an option, so the launcher has to place it ahead
    // of the program.
    return std::vector<std::string>{"OPENCODE_CONFIG=" + utf8::lossy(config.string())};
  }
  return std::vector<std::string>{};
}

}  // namespace talk
