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

size_t agents_in(const std::vector<std::string>& working, const fs::path& folder) {
  return std::ranges::count_if(working, [&](const std::string& cwd) { return inside(cwd, folder); });
}

}  // namespace

// One that is done or idle there is no longer at work, and the Mac says
// "working".
std::vector<std::string> at_work(const Json& inbox) {
  const Json& entries = member_at(inbox, "entries");
  std::vector<std::string> out;
  if (!entries.is_array()) return out;
  for (const auto& entry : entries) {
    auto cwd = text_at(entry, "cwd");
    if (cwd && (text_at(entry, "reported") == "working" || member_at(entry, "needs_you") == true))
      out.push_back(std::move(*cwd));
  }
  return out;
}

std::vector<Json> HostCore::projects() {
  const auto working = inbox.with([](const Json& value) { return at_work(value); });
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
                       {"agents", agents_in(working, folder)},
                       {"origin", member("origin")},
                       {"base", member("base")},
                       {"back", back ? std::move(*back) : Json(nullptr)}});
  }
  return out;
}

}  // namespace cloud::host
