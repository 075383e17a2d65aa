// The task preferences (tasks.json) and the ready agent's record
// (ready-agent.json) as they may be found on disk after a crash or a hand
// edit, and the recap's sentence and risky-word readers of the words an
// agent or the person wrote.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ready/ready.h"
#include "scratch.h"
#include "task/folders.h"
#include "task/task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto prefs_file = fuzz_support::scratch() / "tasks.json";
  fuzz_support::put(prefs_file, bytes);
  auto prefs = task::Prefs::load_from(prefs_file);
  (void)prefs.most_used();
  (void)prefs.text();
  if (auto kept = ready::Kept::parse(bytes)) (void)kept->text();
  (void)task::first_sentence(bytes);
  (void)task::low_risk_words(bytes);
  return 0;
}
