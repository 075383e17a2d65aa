// Command lines and patch texts from agents' transcripts, through every
// reader of the undo module that takes them as text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "snapshot/after/calls.h"
#include "snapshot/after/judge.h"
#include "snapshot/after/shell.h"
#include "snapshot/after/touched.h"
#include "snapshot/internal/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& command : snapshot::after::simple_commands(text)) {
    auto at = snapshot::after::program_at(command.words, false);
    if (at) snapshot::after::written_paths(snapshot::after::program_name(command.words[*at]), command.words);
    snapshot::after::git_subcommand(command.words);
  }
  snapshot::after::patched_files(text);
  std::vector<snapshot::after::Call> calls{{snapshot::after::Call::Command{std::string(text)}},
                                           {snapshot::after::Call::Wrote{std::string(text)}}};
  snapshot::after::judge(calls, "/nonexistent/task", "/nonexistent");
  snapshot::after::touched({{calls[0], "2025-01-01T00:00:00.000Z"}}, "/nonexistent/task", "/nonexistent");
  auto half = text.substr(0, text.size() / 2);
  snapshot::after::matches(half, text.substr(half.size()));
  return 0;
}
