// Agents that newly finished between two looks at the inbox, as the short
// notice the island shows and the app may speak. The first look only learns
// what is already finished, so nothing done before the app started is told.
#pragma once

#include "vornkit/sounds/sound_gate.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/task.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornKit {

struct FinishedNotice {
  std::string name;  // the agent's strip name
  std::int64_t changed = 0;

  // "1 file changed", "3 files changed"; none below 1.
  std::optional<std::string> changes() const;
  // "1 file", "3 files"; none below 1.
  std::optional<std::string> shortChanges() const;
  // "web finished · 3 files changed"
  std::string line() const;
  // "my app finished, 3 files changed."
  std::string spoken() const;

  // Spoken only when asked for, sounds aren't off, nothing silences them,
  // quiet hours aren't on and the app isn't listening.
  static bool speaks(bool asked, SoundMode mode, const SoundSilence& silence, bool listening);
  bool operator==(const FinishedNotice&) const = default;
};

struct FinishedWatch {
  std::set<std::string> known;  // finished and unread at the last look
  bool started = false;

  // In entry order; a done task of the agent gives the change count.
  std::vector<FinishedNotice> notices(const std::vector<VornShared::Entry>& entries,
                                      const std::vector<VornShared::TaskRecap>& tasks);
};

}  // namespace VornKit
