// panex: a small pane server. `panex server` serves a session in the
// foreground; every other verb is one request to that server.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli.h"
#include "client.h"
#include "config.h"
#include "paths.h"
#include "server.h"

namespace {

using nlohmann::json;

constexpr const char* kVersion = "panex 0.9.5";

// Writes the error as one line of JSON on stderr and hands back the exit status, so a caller can
// return it directly. Status 2 is passed for a command line that can't be used; the other failures
// exit with 1.
int refuse(const panex::Error& error, int status = 1) {
  json envelope = {{"error", {{"code", error.code}, {"message", error.message}}}};
  fmt::print(stderr, "{}\n", envelope.dump(-1, ' ', false, json::error_handler_t::replace));
  return status;
}

// Falls back to "/" when the directory can't be read, which includes a path too long for the
// buffer with its closing null.
std::string current_dir() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string("/");
}

// Exit 0 when the configuration is usable; otherwise a first line naming the
// file, then one line per problem.
int check_config() {
  auto path = panex::paths::config_path();
  if (!path) return refuse(path.error());
  panex::LoadedConfig loaded = panex::load_config(path->path, path->explicit_path);
  if (loaded.problems.empty()) {
    fmt::print("panex: {} is fine\n", path->path);
    return 0;
  }
  fmt::print("panex: {} has problems:\n", path->path);
  for (const auto& problem : loaded.problems) fmt::print("{}\n", problem);
  // The readable list has gone to stdout; this adds the JSON error on stderr and exit status 1.
  return refuse({"config_invalid", fmt::format("{} has problems.", path->path)});
}

// Everything is settled before serving starts: the socket path, the config path and a
// configuration without problems. Only the first problem is named here, while config check lists
// them all.
int run_server(const std::optional<std::string>& session) {
  auto socket = panex::paths::socket_path(session);
  if (!socket) return refuse(socket.error());
  auto config = panex::paths::config_path();
  if (!config) return refuse(config.error());
  panex::LoadedConfig loaded = panex::load_config(config->path, config->explicit_path);
  if (!loaded.problems.empty())
    return refuse({"config_invalid", fmt::format("{} has problems: {}", config->path, loaded.problems.front())});
  // An empty SHELL counts the same as an unset one, and both give /bin/sh.
  const char* shell = std::getenv("SHELL");
  panex::Settings settings{loaded.config, config->path, *socket, session,
                           shell != nullptr && *shell != '\0' ? shell : "/bin/sh"};
  if (auto served = panex::serve(std::move(settings)); !served) return refuse(served.error());
  return 0;
}

int run_verb(const std::optional<std::string>& session, const std::vector<std::string>& words) {
  const char* caller = std::getenv("PANEX_PANE_ID");
  // Set and not empty, this names the pane the command was called from; otherwise the parser is
  // told there is none.
  panex::cli::Context context{current_dir(),
                              caller != nullptr && *caller != '\0' ? std::optional<std::string>(caller) : std::nullopt};
  auto command = panex::cli::parse(words, context);
  // Parsing comes before the socket path is looked up, so a mistyped verb exits with 2 whether or
  // not a server is running.
  if (!command) return refuse(command.error(), 2);
  auto socket = panex::paths::socket_path(session);
  if (!socket) return refuse(socket.error());
  json request = {{"id", "cli:" + command->method}, {"method", command->method}, {"params", command->params}};
  auto reply = panex::client::exchange(*socket, request, command->reply_within_ms);
  if (!reply) return refuse(reply.error());

  // A missing result and a null one both count as failure. The pointer looks into reply, which
  // must stay alive until the printing is done.
  const json* result = reply->contains("result") && !(*reply)["result"].is_null() ? &(*reply)["result"] : nullptr;
  if (result == nullptr) {
    const json error = reply->value("error", json::object());
    // A reply with neither result nor error still says something: the code is "failed" and the
    // message is the whole reply as text.
    return refuse({error.value("code", "failed"), error.value("message", reply->dump())});
  }
  if (command->prints_text) {
    std::string text = result->at("read").at("text").get<std::string>();
    // Written by length with no newline added, so the text comes out byte for byte, null bytes
    // included.
    fwrite(text.data(), 1, text.size(), stdout);
  } else {
    fmt::print("{}\n", json{{"result", *result}}.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::optional<std::string> session;
  size_t at = 0;
  // Options are read only up to the first word without a leading dash; later ones are left for the
  // verb's own parser.
  while (at < words.size() && words[at].starts_with("-")) {
    const std::string& word = words[at];
    if (word == "--version") {
      fmt::print("{}\n", kVersion);
      return 0;
    }
    if (word == "--help" || word == "-h") {
      fmt::print("{}", panex::cli::usage());
      return 0;
    }
    // A closing --session with no name after it fails this test and ends in the refusal below.
    if (word == "--session" && at + 1 < words.size()) {
      session = words[at + 1];
      at += 2;
    } else if (word.starts_with("--session=")) {
      // 10 is the length of "--session=", so "--session=a" gives "a". With nothing after the sign
      // the session is set but empty, and the name check below decides on it.
      session = word.substr(10);
      at += 1;
    } else {
      return refuse({"usage", fmt::format("\"{}\" isn't an option of panex.\n{}", word, panex::cli::usage())}, 2);
    }
  }
  words.erase(words.begin(), words.begin() + static_cast<long>(at));
  // Checked before any command runs, so the socket path is only worked out from a session name
  // that passed.
  if (session && !panex::paths::valid_session(*session))
    return refuse({"invalid_session", fmt::format("\"{}\" isn't a usable session name.", *session)}, 2);
  // These two match only with the exact number of words; "server" with anything after it goes to
  // run_verb.
  if (words.size() == 1 && words[0] == "server") return run_server(session);
  if (words.size() == 2 && words[0] == "config" && words[1] == "check") return check_config();
  if (words.empty()) return refuse({"usage", panex::cli::usage()}, 2);
  return run_verb(session, words);
}
