#include "git/remote.h"

#include <algorithm>
#include <vector>

#include "git/run.h"
#include "text/text.h"

namespace commit::pull {
namespace {

std::optional<std::string> read(const Project& project, const std::vector<std::string>& args) {
  auto out = run::read_within(project.root, args, std::chrono::seconds(10), *project.env);
  if (!out) return std::nullopt;
  return *out;
}

bool plain_name(std::string_view part) {
  if (part.empty()) return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

bool strip(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string github_host(const env::Env& env) { return env.value("VORN_GITHUB_HOST").value_or("github.com"); }

std::optional<std::pair<std::string, std::string>> parse_github(std::string_view address, const env::Env& env) {
  const std::string host = github_host(env);
  std::string_view rest = text::trim(address);
  std::string_view path;
  if (strip(rest, "git@" + host + ":")) {
    path = rest;
  } else {
    if (!strip(rest, "https://") && !strip(rest, "http://") && !strip(rest, "ssh://") && !strip(rest, "git://"))
      return std::nullopt;
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view found = rest.substr(0, slash);
    found = found.substr(0, found.find(':'));
    if (found != host && found != "www." + host && found != "ssh." + host) return std::nullopt;
    path = rest.substr(slash + 1);
  }
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.ends_with(".git")) path.remove_suffix(4);
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto owner = path.substr(0, slash), repo = path.substr(slash + 1);
  if (!plain_name(owner) || !plain_name(repo)) return std::nullopt;
  return std::pair{std::string(owner), std::string(repo)};
}

std::optional<Remote> github_remote(const Project& project, const std::optional<std::string>& branch) {
  auto listed = read(project, {"remote"});
  if (!listed) return std::nullopt;
  std::vector<std::string> names;
  for (auto line : text::lines(*listed))
    if (auto name = text::trim(line); !name.empty()) names.emplace_back(name);
  std::optional<std::string> preferred;
  if (branch) preferred = read(project, {"config", "--get", "branch." + *branch + ".remote"});
  auto rank = [&](const std::string& name) { return name == preferred ? 0 : name == "origin" ? 1 : 2; };
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  for (const auto& name : names) {
    auto url = read(project, {"config", "--get", "remote." + name + ".url"});
    if (!url) continue;
    if (auto found = parse_github(*url, *project.env)) return Remote{name, found->first, found->second};
  }
  return std::nullopt;
}

}  // namespace commit::pull
