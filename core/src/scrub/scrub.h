// Redaction of secrets and home folders from every text bound for the AI
// service: private-key blocks, credentials in addresses, authorization
// values, values of secret-named settings and options, and the token forms
// of the vendors whose keys agents handle, replaced by fixed placeholders;
// home-folder paths shortened to "~".
//
// Best effort and text-based; it never fails and takes time linear in the
// text's length. No state: safe on any thread.
//
//   ai_body["command"] = scrub::text(question.command);
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace scrub {

std::string text(std::string_view text);

// The routing views (folder candidates {path, why}; agents {cwd, title,
// ...}) with their paths and titles scrubbed. Written over the members so
// the routing records, one layer up, need not be known here.
template <class Folder>
std::vector<Folder> folders(const std::vector<Folder>& list) {
  std::vector<Folder> out;
  std::unordered_set<std::string> seen;
  for (Folder folder : list) {
    folder.path = text(folder.path);
    if (seen.insert(folder.path).second) out.push_back(std::move(folder));
  }
  return out;
}

template <class Agent>
std::vector<Agent> agents(std::vector<Agent> list) {
  for (Agent& agent : list) {
    agent.cwd = text(agent.cwd);
    if (agent.title) agent.title = text(*agent.title);
  }
  return list;
}

// A name whose value is a secret ("api_key", "GITHUB_TOKEN", "--password"),
// unless its last word says it only points at one ("token_file").
bool secret_name(std::string_view name);

// A value that stays readable: empty, a variable, a path, a call, a
// placeholder, a boolean or a small number.
bool keeps(std::string_view value);

// A token split into its opening quotes and brackets, its core and its
// closing ones.
struct Wrapped {
  std::string_view prefix;
  std::string_view core;
  std::string_view suffix;
};
Wrapped wrap(std::string_view token);

}  // namespace scrub
