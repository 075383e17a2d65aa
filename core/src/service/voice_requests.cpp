/*
 * Answers "voice.words" with one JSON object whose "files" holds distinct bare file names. Paths
 * are gathered first from the inbox's entries and then from the finished tasks, so when the limit
 * cuts the list short, the agents' names win.
 */
#include "service/voice_requests.h"

#include <algorithm>
#include <filesystem>

#include "base/utf8/utf8.h"
#include "service/service.h"
#include "task/task.h"

namespace service {
namespace {

constexpr std::size_t kMostWords = 50;

// The file names a voice command may say: from the agents' sessions, then
// from the tasks' recorded changes.
Outcome words(Parts& service) {
  const auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<std::string> paths;
  for (const auto& entry : listed)
    if (auto about = summary(service, entry)) paths.insert(paths.end(), about->edited.begin(), about->edited.end());
  for (const auto& id : task::ids())
    if (auto record = task::find(id); record && record->finished)
      for (const auto& change : record->finished->changes) paths.push_back(change.path);
  std::vector<std::string> files;
  for (const auto& path : paths) {
    std::string name = std::filesystem::path(path).filename().string();
    // Names of one byte or of invalid UTF-8 are passed over. Folders don't count, so a/main.cpp
    // and b/main.cpp give one "main.cpp", at its first place.
    if (name.size() < 2 || !utf8::valid(name) || std::ranges::find(files, name) != files.end()) continue;
    files.push_back(std::move(name));
    if (files.size() == kMostWords) break;
  }
  return nlohmann::json{{"files", files}};
}

}  // namespace

std::span<const Method> voice_methods() {
  static const Method rows[] = {
      {"voice.words", plain<words>},
  };
  return rows;
}

}  // namespace service
