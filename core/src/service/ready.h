// The keeper of one idle agent ready for the next task ("ready lock").
// Only its shell exists so far: nothing is kept ready, so a tick and a
// retirement have nothing to do until the keeper is built.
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
