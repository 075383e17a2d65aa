/*
 * Decides which of a project's git remotes is on GitHub and reads owner and repository from its
 * address. github_remote collects the addresses from the settings, ranks the remotes by name and
 * returns the first one that parse_github accepts. Both work against the host from github_host, so
 * a changed host applies to the whole search.
 */
#include "git/remote.h"

#include <algorithm>
#include <map>
#include <vector>

#include "text/text.h"

namespace commit::pull {
namespace {

// Refusing a slash also refuses addresses deeper than owner/repo: "o/r/pull/3" would leave
// "r/pull/3" as the repository.
bool plain_name(std::string_view part) {
  if (part.empty()) return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// Changes text only on a match, so attempts can be chained with || and stop at the first that
// fits.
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
    // Drops a port, so "ssh.github.com:443" is compared as "ssh.github.com".
    found = found.substr(0, found.find(':'));
    if (found != host && found != "www." + host && found != "ssh." + host) return std::nullopt;
    path = rest.substr(slash + 1);
  }
  while (path.ends_with('/')) path.remove_suffix(1);
  // Comes after the slashes are gone, so "o/r.git/" also ends as "o/r".
  if (path.ends_with(".git")) path.remove_suffix(4);
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto owner = path.substr(0, slash), repo = path.substr(slash + 1);
  if (!plain_name(owner) || !plain_name(repo)) return std::nullopt;
  return std::pair{std::string(owner), std::string(repo)};
}

std::optional<Remote> github_remote(const Project& project, const std::optional<std::string>& branch) {
  // The remotes' addresses and the branch's remote in one read of the
  // settings; a remote without an address is no GitHub remote.
  std::map<std::string, std::string, std::less<>> urls;  // by name, in git's own order of the names
  std::optional<std::string> preferred;
  const std::string branch_key = branch ? "branch." + *branch + ".remote" : "";
  for (auto& [key, value] : project.settings("^(remote\\..+\\.url|branch\\..+\\.remote)$")) {
    if (branch && key == branch_key) {
      preferred = value;
    } else if (key.starts_with("remote.") && key.ends_with(".url") && key.size() > 11) {
      // 11 is the length of "remote." plus ".url": "remote.origin.url" has 17 characters, which
      // leaves the 6 of "origin". A repeated key keeps its last value.
      urls.insert_or_assign(key.substr(7, key.size() - 11), value);
    }
  }
  std::vector<std::string> names;
  for (const auto& [name, url] : urls) names.push_back(name);
  // An empty preferred equals no name. With fork, origin and up, and up preferred, the order is
  // up, origin, fork; the stable sort keeps equal ranks in the map's order.
  auto rank = [&](const std::string& name) { return name == preferred ? 0 : name == "origin" ? 1 : 2; };
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  for (const auto& name : names)
    if (auto found = parse_github(urls.at(name), *project.env)) return Remote{name, found->first, found->second};
  return std::nullopt;
}

}  // namespace commit::pull
