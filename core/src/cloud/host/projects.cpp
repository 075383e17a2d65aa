// The project folders of the workspace as the host reports them.
#include <sys/stat.h>

#include <algorithm>

#include "base/files/files.h"
#include "base/json/read.h"
#include "base/utf8/utf8.h"
#include "cloud/host/host.h"

namespace cloud::host {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Project records are small; a bring-back record is smaller.
constexpr size_t kMostRecord = size_t{16} << 20;

std::optional<Json> json_file(const fs::path& path) {
  auto bytes = files::read(path, kMostRecord);
  if (!bytes) return std::nullopt;
  auto value = json::parse(*bytes, json::Duplicates::last_wins);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Everything below the folder, links counted as themselves and never entered.
uint64_t size_below(const fs::path& folder) {
  uint64_t total = 0;
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    fs::path at = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(at, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      struct stat st {};
      if (lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        stack.push_back(it->path());
      } else {
        total += uint64_t(st.st_size);
      }
    }
  }
  return total;
}

// The agents at work in the folder: working, or waiting on the person. One
// that is done or idle there is no longer at work, and the Mac says "working".
size_t agents_in(const Json& inbox, const fs::path& folder) {
  const Json* entries = inbox.is_object() && inbox.contains("entries") ? &inbox["entries"] : nullptr;
  if (entries == nullptr || !entries->is_array()) return 0;
  return std::ranges::count_if(*entries, [&](const Json& entry) {
    if (!entry.is_object()) return false;
    auto cwd = entry.find("cwd");
    if (cwd == entry.end() || !cwd->is_string() || !inside(cwd->get<std::string>(), folder)) return false;
    auto needs_you = entry.find("needs_you");
    return text_at(entry, "reported") == "working" || (needs_you != entry.end() && *needs_you == true);
  });
}

}  // namespace

std::vector<Json> HostCore::projects() {
  const Json snapshot = inbox.with([](const Json& value) { return value; });
  const fs::path workspace = room::workspace(environment());
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(workspace, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    names.push_back(it->path().filename().string());
  }
  std::ranges::sort(names);
  std::vector<Json> out;
  for (const auto& name : names) {
    if (name.starts_with('.')) continue;
    const fs::path folder = workspace / name;
    struct stat st {};
    Json updated =
        lstat(folder.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0 ? Json(int64_t(st.st_mtim.tv_sec)) : Json(nullptr);
    auto record = json_file(data / "projects" / (name + ".json"));
    auto member = [&](const char* key) {
      return record && record->is_object() && record->contains(key) ? (*record)[key] : Json(nullptr);
    };
    auto back = json_file(data / "back" / (name + ".json"));
    std::error_code git_ec;
    out.push_back(Json{{"name", utf8::lossy(name)},
                       {"kind", fs::exists(folder / ".git", git_ec) ? "git" : "folder"},
                       {"size_bytes", size_below(folder)},
                       {"updated_at", std::move(updated)},
                       {"agents", agents_in(snapshot, folder)},
                       {"origin", member("origin")},
                       {"base", member("base")},
                       {"back", back ? std::move(*back) : Json(nullptr)}});
  }
  return out;
}

}  // namespace cloud::host
