#include "overlap/overlap.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "base/utf8/utf8.h"
#include "session/project.h"
#include "snapshot/after/shell.h"
#include "text/text.h"

namespace overlap {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr auto kIdKept = seconds(60);
constexpr auto kRealKept = seconds(10);

// A path's non-empty components and whether it starts at the root, so
// repeated or trailing separators don't tell two spellings apart.
struct Parts {
  bool absolute = false;
  std::vector<std::string_view> names;
};

Parts parts(std::string_view path) {
  Parts out{.absolute = path.starts_with('/')};
  while (!path.empty()) {
    const std::size_t cut = std::min(path.find('/'), path.size());
    if (cut > 0) out.names.push_back(path.substr(0, cut));
    path.remove_prefix(std::min(cut + 1, path.size()));
  }
  return out;
}

std::string joined(const std::vector<std::string_view>& names, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < names.size(); ++i) {
    if (i > from) out += '/';
    out += names[i];
  }
  return out;
}

// No repeated or trailing separator: the text is its components joined.
bool clean(std::string_view path) {
  return path.find("//") == std::string_view::npos && (path.size() < 2 || !path.ends_with('/'));
}

// The text two paths share exactly when they name the same components.
std::string key_of(std::string_view path) {
  if (clean(path)) return std::string(path);  // resolved paths nearly always are
  const Parts p = parts(path);
  return (p.absolute ? "/" : "") + joined(p.names, 0);
}

// What follows `base` in `path`, component by component; none when the
// path doesn't lie under it or nothing follows.
std::optional<std::string> rest_under(std::string_view path, std::string_view base) {
  if (clean(path) && clean(base) && base != "/") {
    if (path.size() <= base.size() + 1 || !path.starts_with(base) || path[base.size()] != '/') return std::nullopt;
    return std::string(path.substr(base.size() + 1));
  }
  const Parts p = parts(path);
  const Parts b = parts(base);
  if (p.absolute != b.absolute || b.names.size() >= p.names.size()) return std::nullopt;
  if (!std::equal(b.names.begin(), b.names.end(), p.names.begin())) return std::nullopt;
  return joined(p.names, b.names.size());
}

// HOME's real form, or none when it is unset or can't be resolved.
std::optional<std::string> real_home(const env::Env& env) {
  auto home = env.value("HOME");
  if (!home) return std::nullopt;
  std::error_code ec;
  fs::path real = fs::canonical(*home, ec);
  if (ec) return std::nullopt;
  return real.string();
}

File shown_in(std::string_view path, const std::optional<std::string>& root, const std::optional<std::string>& home) {
  const Parts p = parts(path);
  File out{.name = utf8::lossy(p.names.empty() ? std::string_view() : p.names.back())};
  std::optional<std::string> rest = root ? rest_under(path, *root) : std::nullopt;
  if (rest) {
    out.path = utf8::lossy(*rest);
  } else if (auto in_home = home ? rest_under(path, *home) : std::nullopt) {
    out.path = utf8::lossy("~/" + *in_home);
  } else {
    out.path = utf8::lossy(path);
  }
  return out;
}

// Typed into another agent's pane: no control character gets there, and
// no line break ends the prompt early.
std::string typed_safe(std::string_view text) {
  std::string out = utf8::without_controls(text);
  std::ranges::replace(out, '\n', ' ');
  std::ranges::replace(out, '\t', ' ');
  return out;
}

}  // namespace

void to_json(nlohmann::json& out, const File& file) { out = {{"name", file.name}, {"path", file.path}}; }
void to_json(nlohmann::json& out, const Wait& wait) { out = {{"agent", wait.agent}, {"words", wait.words}}; }
void to_json(nlohmann::json& out, const Overlap& overlap) {
  out = {{"id", overlap.id},
         {"agents", overlap.agents},
         {"files", overlap.files},
         {"pending", overlap.pending},
         {"wait", overlap.wait}};
}

std::string prefix_of(clocks::Wall made) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(made.time_since_epoch()).count();
  if (ns < 0) return "0";
  return fmt::format("{:x}", static_cast<std::uint64_t>(ns) & 0xffffffu);
}

Tracker::Tracker() : Tracker(std::chrono::system_clock::now()) {}
Tracker::Tracker(clocks::Wall made) : prefix_(prefix_of(made)) {}

std::string Tracker::resolve(const std::string& path, clocks::Steady now) {
  if (auto cached = real_.find(path); cached != real_.end() && now - cached->second.at < kRealKept)
    return cached->second.path;
  std::string real = snapshot::after::real_or_nearest(path).string();
  real_.insert_or_assign(path, Real{real, now});
  return real;
}

std::string Tracker::id_for(const std::pair<std::string, std::string>& key, clocks::Steady now) {
  auto known = ids_.find(key);
  if (known != ids_.end() && (!known->second.gone_since || now - *known->second.gone_since < kIdKept)) {
    known->second.gone_since.reset();
    known->second.seen_in = updates_;
    return known->second.text;
  }
  std::string text = fmt::format("ov-{}-{}", prefix_, ++count_);
  ids_.insert_or_assign(key, Id{text, std::nullopt, updates_});
  return text;
}

std::vector<Overlap> Tracker::update(const std::vector<Agent>& agents, clocks::Steady now) {
  ++updates_;
  std::vector<const Agent*> kept;
  for (const auto& agent : agents)
    if (!agent.edits.empty()) kept.push_back(&agent);
  std::ranges::stable_sort(kept, {}, [](const Agent* a) -> const std::string& { return a->name; });

  // Each agent's files once each (resolved, pending when any edit of it
  // is), and for each file the agents that edit it, in sorted order; pairs
  // then meet through the files they share rather than by comparing every
  // list with every other.
  struct Mine {
    std::string path;
    bool pending = false;
    std::size_t file = 0;
  };
  struct Holder {
    std::size_t agent = 0;
    std::size_t at = 0;  // its place in the agent's files
  };
  std::vector<std::vector<Mine>> mine(kept.size());
  std::unordered_map<std::string, std::size_t> file_of;
  std::vector<std::vector<Holder>> holders;
  for (std::size_t a = 0; a < kept.size(); ++a)
    for (const auto& edit : kept[a]->edits) {
      std::string path = resolve(edit.path, now);
      const auto [found, fresh] = file_of.try_emplace(key_of(path), holders.size());
      if (fresh) holders.emplace_back();
      auto& who = holders[found->second];
      if (!who.empty() && who.back().agent == a) {
        mine[a][who.back().at].pending = mine[a][who.back().at].pending || edit.running;
        continue;
      }
      who.push_back({a, mine[a].size()});
      mine[a].push_back({std::move(path), edit.running, found->second});
    }

  const std::optional<std::string> home = real_home(env::process());
  std::vector<std::optional<std::optional<std::string>>> roots(kept.size()), folders(kept.size());
  const auto root_of = [&](std::size_t a) -> const std::optional<std::string>& {
    if (!roots[a]) {
      const auto& folder = kept[a]->folder;
      roots[a] = folder ? std::optional(resolve(session::project_of(*folder).root, now)) : std::nullopt;
    }
    return *roots[a];
  };
  const auto folder_of = [&](std::size_t a) -> const std::optional<std::string>& {
    if (!folders[a]) {
      const auto& folder = kept[a]->folder;
      folders[a] = folder ? std::optional(resolve(*folder, now)) : std::nullopt;
    }
    return *folders[a];
  };

  std::vector<Overlap> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // For each later agent, the (mine of i, mine of j) places they share.
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> shared;
    for (std::size_t k = 0; k < mine[i].size(); ++k)
      for (const Holder& h : holders[mine[i][k].file])
        if (h.agent > i) shared[h.agent].emplace_back(k, h.at);
    for (const auto& [j, places] : shared) {
      const std::string& first = kept[i]->name;
      const std::string& second = kept[j]->name;
      Overlap o{.id = id_for({first, second}, now), .agents = {first, second}};
      if (std::ranges::any_of(places, [&](const auto& p) { return mine[i][p.first].pending; }))
        o.pending.push_back(first);
      if (std::ranges::any_of(places, [&](const auto& p) { return mine[j][p.second].pending; }))
        o.pending.push_back(second);
      for (const auto& p : places) o.files.push_back(shown_in(mine[i][p.first].path, root_of(i), home));
      for (const auto& [x, y] : {std::pair(i, j), std::pair(j, i)}) {
        std::vector<std::string> texts;
        for (const auto& p : places) texts.push_back(from_folder(mine[i][p.first].path, folder_of(x)));
        o.wait.push_back({kept[x]->name, wait_words(kept[y]->name, texts)});
      }
      out.push_back(std::move(o));
    }
  }

  for (auto it = ids_.begin(); it != ids_.end();) {
    Id& id = it->second;
    if (!id.gone_since && id.seen_in != updates_) id.gone_since = now;
    it = id.gone_since && now - *id.gone_since >= kIdKept ? ids_.erase(it) : std::next(it);
  }
  std::erase_if(real_, [&](const auto& cached) { return now - cached.second.at >= kRealKept; });
  return out;
}

std::optional<session::Edited> waiting_edit(const std::optional<question::Question>& question,
                                            const std::optional<std::string>& folder, const env::Env& env) {
  if (!question || !question->file) return std::nullopt;
  const std::string_view file = text::trim(*question->file);
  if (file.empty()) return std::nullopt;
  fs::path path(file);
  if (file.size() >= 2 && file.starts_with("~/"))
    if (auto home = real_home(env)) path = fs::path(*home) / file.substr(2);
  if (folder && path.is_relative()) path = fs::path(*folder) / path;
  return session::Edited{.path = utf8::lossy(path.string()), .running = true};
}

std::vector<session::Edited> with_waiting(std::vector<session::Edited> edits,
                                          const std::optional<session::Edited>& waiting) {
  if (!waiting) return edits;
  if (auto same = std::ranges::find(edits, waiting->path, &session::Edited::path); same != edits.end())
    same->running = true;
  else
    edits.push_back(*waiting);
  return edits;
}

File shown(std::string_view path, const std::optional<std::string>& root, const env::Env& env) {
  return shown_in(path, root, real_home(env));
}

std::string from_folder(std::string_view path, const std::optional<std::string>& folder) {
  auto rest = folder ? rest_under(path, *folder) : std::nullopt;
  return utf8::lossy(rest ? *rest : path);
}

std::string wait_words(std::string_view other, const std::vector<std::string>& files) {
  const std::size_t n = files.size();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 3); ++i) names.push_back(typed_safe(files[i]));
  std::string list;
  if (n == 1) {
    list = names[0];
  } else if (n == 2 || n == 3) {
    const std::string last = names.back();
    names.pop_back();
    list = text::join(names, ", ") + " and " + last;
  } else if (n >= 4) {
    list = fmt::format("{} and {} more", text::join(names, ", "), n - 3);
  }
  return fmt::format(
      "Your user asks, through Vorn: {}, another agent on this Mac, is editing {} at the same time as you. Don't "
      "change {} again until your user says so. Carry on with anything else; if you can't, stop and say why.",
      typed_safe(other), list, n == 1 ? "it" : "them");
}

}  // namespace overlap
