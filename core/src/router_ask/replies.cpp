/*
 * Turns the AI service's JSON replies into typed values or Unreadable. Types are tested before
 * each read, because the JSON library throws when a value is read as the wrong type. Targets and
 * folders are accepted when they match something that was offered, and the agent kind must be one
 * that parses.
 */
#include "router_ask/replies.h"

#include <array>
#include <string_view>

#include "agent_kind/agent_kind.h"
#include "text/text.h"
#include "scrub/scrub.h"

namespace router {
namespace {

// The string member `key`, or none when it is missing or not a string.
const std::string* string_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  // Points into the reply itself, so it is valid while the reply lives; the readers copy the
  // string into their results.
  return found->get_ptr<const std::string*>();
}

}  // namespace

std::expected<std::vector<Candidate>, Unanswered> read_route(const nlohmann::json& reply,
                                                             const std::vector<AgentView>& agents) {
  // The key is tested first because operator[] on a const object is undefined for a missing key.
  if (!reply.is_object() || !reply.contains("candidates") || !reply["candidates"].is_array())
    return std::unexpected(Unanswered::Unreadable);
  std::vector<Candidate> kept;
  for (const auto& said : reply["candidates"]) {
    const auto* target = string_at(said, "target");
    const auto* reason = string_at(said, "reason");
    // One malformed candidate rejects the whole reply, while a well-formed one naming an unknown
    // agent is just left out below.
    if (!target || !reason) return std::unexpected(Unanswered::Unreadable);
    bool offered = *target == "__new__";
    for (const auto& agent : agents) offered = offered || agent.name == *target;
    if (offered) kept.push_back({*target, *reason});
  }
  // Callers that get a value can count on at least one candidate.
  if (kept.empty()) return std::unexpected(Unanswered::Unreadable);
  return kept;
}

std::expected<FolderPick, Unanswered> read_folder(const nlohmann::json& reply, const std::vector<Folder>& folders) {
  const auto* folder = string_at(reply, "folder");
  const auto* kind = string_at(reply, "agent_kind");
  const auto* reason = string_at(reply, "reason");
  if (!folder || !kind || !reason) return std::unexpected(Unanswered::Unreadable);
  if (!agent_kind::parse(*kind)) return std::unexpected(Unanswered::Unreadable);
  // The service is sent scrubbed paths, so its answer may hold that form. Both forms are compared,
  // and the real path is returned.
  for (const auto& choice : folders)
    if (choice.path == *folder || scrub::text(choice.path) == *folder) return FolderPick{choice.path, *kind, *reason};
  return std::unexpected(Unanswered::Unreadable);
}

std::expected<std::vector<std::string>, Unanswered> read_steps(const nlohmann::json& reply) {
  if (!reply.is_object() || !reply.contains("steps") || !reply["steps"].is_array())
    return std::unexpected(Unanswered::Unreadable);
  std::vector<std::string> steps;
  for (const auto& said : reply["steps"]) {
    if (!said.is_string()) return std::unexpected(Unanswered::Unreadable);
    auto step = text::without_full_stops(text::trim(said.get_ref<const std::string&>()));
    // Taking off the full stop can bare a space: "Run tests ." becomes "Run tests " before this
    // trim.
    step = text::trim_end(step);
    // An overlong step is dropped, not shortened, and uses up none of the three places. Steps
    // after the third are still type-checked, so a number in fifth place makes the reply
    // unreadable.
    if (step.empty() || text::chars(step) > 40 || steps.size() == 3) continue;
    steps.emplace_back(step);
  }
  return steps;
}

}  // namespace router
