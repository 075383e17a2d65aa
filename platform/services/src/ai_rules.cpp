/*
 * Turns a path and a parsed JSON body into a status and JSON text by fixed substring matching,
 * keeping nothing between calls. The entry point looks the path up in a table and lets only JSON
 * objects through to a handler. Handlers read text fields leniently, an absent or non-string one
 * counting as empty, and refuse a body only when a list, object or goal they depend on is
 * unusable.
 */
#include "ai_rules.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <vector>

namespace services::ai {
namespace {

using nlohmann::json;

// With replace, text that isn't valid UTF-8 is written with replacement characters, where the
// default handler would throw.
Answer answer(const json& body) { return {200, body.dump(-1, ' ', false, json::error_handler_t::replace)}; }
Answer bad_request() { return {400, json{{"error", "bad_request"}}.dump()}; }

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes of
// accented letters can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// On a value that isn't an object, find gives end(), so a stray number in a list of agents reads
// as having no name or kind.
std::string text_at(const json& body, const char* key) {
  auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "/srv/shop" gives "shop"; a path ending in a slash gives an empty piece.
std::string last_piece(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Sign {
  std::string_view needle;
  std::string_view level;
  std::string_view reason;
};

// First match wins; a command matching none keeps the rules' level.
constexpr Sign kSigns[] = {
    {"rm -rf", "risky", "Deletes files and folders for good"},
    {"| sh", "risky", "Runs a downloaded script"},
    {"| bash", "risky", "Runs a downloaded script"},
    {"mkfs", "risky", "Erases a disk"},
    {"git push", "check", "Sends commits to the shared repository"},
    {"chmod", "check", "Changes who may use files"},
    {"rm ", "check", "Deletes files"},
};

// The rules object is required even when a sign decides the level by itself.
Answer label(const json& body) {
  auto command = text_at(body, "command");
  const json* rules = body.contains("rules") ? &body["rules"] : nullptr;
  if (!rules || !rules->is_object()) return bad_request();
  // Order matters: "rm -rf build" also contains "rm ", and is risky only because the longer needle
  // is tried first.
  for (const auto& sign : kSigns)
    if (command.find(sign.needle) != std::string::npos) return answer({{"level", sign.level}, {"reason", sign.reason}});
  return answer({{"level", text_at(*rules, "level")}, {"reason", "Nothing more to add to the rules"}});
}

// A command wins over a file when both are given. "git push origin" becomes "Runs git"; a command
// without a space is used whole.
Answer explain(const json& body) {
  auto command = text_at(body, "command");
  auto file = text_at(body, "file");
  std::string what_en = "Answers the agent's question", what_fr = "Répond à la question de l'agent";
  if (!command.empty()) {
    auto program = command.substr(0, command.find(' '));
    what_en = "Runs " + program;
    what_fr = "Lance " + program;
  } else if (!file.empty()) {
    what_en = "Changes " + last_piece(file);
    what_fr = "Modifie " + last_piece(file);
  }
  auto kind = text_at(body, "kind");
  return answer({{"what_en", what_en},
                 {"why_en", "The " + kind + " agent needs it for its task"},
                 {"what_fr", what_fr},
                 {"why_fr", "L'agent " + kind + " en a besoin pour sa tâche"}});
}

Answer route(const json& body) {
  auto text = lower(text_at(body, "text"));
  if (!body.contains("agents") || !body["agents"].is_array()) return bad_request();
  // Names are tried over the whole list before any kind, so an agent named in the text wins over
  // an earlier one whose kind merely fits.
  for (const auto& agent : body["agents"]) {
    auto name = text_at(agent, "name");
    if (!name.empty() && text.find(lower(name)) != std::string::npos)
      return answer({{"candidates", {{{"target", name}, {"reason", "Named in the request"}}}}});
  }
  for (const auto& agent : body["agents"]) {
    auto kind = text_at(agent, "kind");
    if (!kind.empty() && text.find(kind) != std::string::npos)
      return answer({{"candidates", {{{"target", text_at(agent, "name")}, {"reason", "Its kind is asked for"}}}}});
  }
  return answer({{"candidates", {{{"target", "__new__"}, {"reason", "No running agent fits"}}}}});
}

// Expects lower-cased text. The fixed order decides, not the place in the text: "codex, not
// claude" gives claude if both are offered. Anything but an array offers all five; with no match
// the first offered kind is taken, then claude.
std::string kind_in(const std::string& text, const json& kinds) {
  for (std::string_view kind : {"claude", "codex", "opencode", "vibe", "grok"}) {
    bool offered = !kinds.is_array() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    if (offered && text.find(kind) != std::string::npos) return std::string(kind);
  }
  if (kinds.is_array() && !kinds.empty() && kinds[0].is_string()) return kinds[0].get<std::string>();
  return "claude";
}

Answer folder(const json& body) {
  auto text = lower(text_at(body, "text"));
  if (!body.contains("folders") || !body["folders"].is_array() || body["folders"].empty()) return bad_request();
  // The first folder stands unless a later match replaces it.
  std::string pick = text_at(body["folders"][0], "path");
  for (const auto& offered : body["folders"]) {
    auto path = text_at(offered, "path");
    auto piece = lower(last_piece(path));
    // An empty piece must be skipped, since find would report it in every text.
    if (!piece.empty() && text.find(piece) != std::string::npos) {
      pick = path;
      break;
    }
  }
  return answer({{"folder", pick}, {"agent_kind", kind_in(text, json())}, {"reason", "The request names it"}});
}

// The body is taken only to fit the handlers' common signature.
Answer suggest(const json&) {
  return answer({{"steps", {"Run the tests.", "Review the changes.", "Commit the work."}}});
}

Answer split(const json& body) {
  auto goal = text_at(body, "goal");
  if (goal.empty() || !body.contains("folders") || !body["folders"].is_array() || body["folders"].empty())
    return bad_request();
  auto folder = text_at(body["folders"][0], "path");
  // Only the copy used for matching is lower-cased; the instructions keep the goal as written.
  // Offered just ["vibe"], a goal naming codex still gets vibe.
  auto kind = kind_in(lower(goal), body.contains("kinds") ? body["kinds"] : json());
  json parts = json::array();
  parts.push_back(
      {{"title", "Do the work"}, {"kind", kind}, {"folder", folder}, {"instruction", goal}, {"after", json::array()}});
  // The 1 in "after" counts parts from one: checking waits for the work.
  parts.push_back({{"title", "Check the work"},
                   {"kind", kind},
                   {"folder", folder},
                   {"instruction", "Review and test what the first part did for: " + goal},
                   {"after", {1}}});
  return answer({{"name", "split-goal"}, {"parts", parts}});
}

}  // namespace

Answer from_rules(std::string_view path, const nlohmann::json& body) {
  // Built on the first call and only read afterwards, so connection threads can share it without a
  // lock.
  static const std::map<std::string_view, std::function<Answer(const json&)>> kPaths = {
      {"/v1/label", label},   {"/v1/explain", explain}, {"/v1/route", route},
      {"/v1/folder", folder}, {"/v1/suggest", suggest}, {"/v1/split", split}};
  auto found = kPaths.find(path);
  if (found == kPaths.end()) return {404, json{{"error", "not_found"}}.dump()};
  if (!body.is_object()) return bad_request();
  return found->second(body);
}

}  // namespace services::ai
