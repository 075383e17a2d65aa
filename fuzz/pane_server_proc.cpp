// What the pane server reads about a pane's processes from /proc: the
// stat line (its name is whatever the process called itself), the short
// name and the command line, and a process's children list. The input's
// parts, split at NUL bytes, are the stat line, the name and the
// arguments; the whole input is also read as a children list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  (void)panex::proc::pids_of(rest);
  const auto next = [&rest] {
    const auto nul = rest.find('\0');
    const auto part = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    return std::string(part);
  };
  (void)panex::proc::group_and_session(next());
  panex::proc::Process process{.pid = 1, .name = next()};
  while (!rest.empty()) process.argv.push_back(next());
  (void)panex::proc::agent_kind(process);
  return 0;
}
