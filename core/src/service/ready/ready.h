// Not built yet: the keeper of one idle agent ready for the next task
// ("ready lock"). Built requests tick it and retire it; nothing is kept
// ready, so both have nothing to do.
#pragma once

namespace service::ready {

class ReadyAgent {
 public:
  // One step of keeping an agent ready; settings.set runs it at once so a
  // new `keep_agent_ready` takes effect without waiting for the loop.
  void tick() {}
  // Stops the agent kept ready, before the own pane server is stopped.
  void retire() {}
};

}  // namespace service::ready
