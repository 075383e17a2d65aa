// What the scan of agents outside the pane servers reads from other
// programs: ps's process table (and the chain of parents in it), lsof's
// open files and the lines of a Codex rollout. The first byte picks the
// reader. No exception, no unbounded work.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "elsewhere/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      elsewhere::ByPid by_pid;
      for (auto& p : elsewhere::parse_ps(bytes)) {
        (void)elsewhere::Process::program(p.command);
        by_pid.emplace(p.pid, std::move(p));
      }
      for (const auto& [pid, p] : by_pid) (void)elsewhere::place_of(by_pid, pid);
      break;
    }
    case 1:
      (void)elsewhere::codex_open_files(bytes, "/Users/me/.codex/sessions");
      break;
    default: {
      elsewhere::CodexTail tail;
      for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        elsewhere::take_line(tail, bytes.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  return 0;
}
