// The overlap tracker over the paths agents' transcripts and questions
// name: any bytes, split into two agents' edits, give overlaps or none,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "overlap/overlap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Lines are paths; a blank line moves on to the second agent; a line
  // starting with "?" is the first agent's waiting question.
  std::vector<overlap::Agent> agents = {{"a", {}, "/tmp"}, {"b", {}, std::nullopt}};
  std::optional<question::Question> asked;
  std::size_t who = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.empty()) {
      who = 1;
    } else if (line.front() == '?') {
      asked.emplace();
      asked->file = std::string(line.substr(1));
    } else {
      agents[who].edits.push_back({std::string(line), line.size() % 2 == 0});
    }
    start = end + 1;
  }
  agents[0].edits = overlap::with_waiting(agents[0].edits, overlap::waiting_edit(asked, agents[0].folder));
  overlap::Tracker tracker;
  const auto now = clocks::Steady{};
  for (const auto& found : tracker.update(agents, now))
    for (const auto& file : found.files) (void)overlap::from_folder(file.path, std::string(text.substr(0, 8)));
  (void)tracker.update(agents, now + std::chrono::seconds(61));
  (void)overlap::shown(text, std::string(text.substr(0, size / 2)));
  return 0;
}
