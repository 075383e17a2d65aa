/*
 * Builds the shared parts and answers three small questions from them: the time, a target's entry
 * and an agent's summary. What the constructor makes itself goes into shared holders, so copies of
 * the object work on the same records and locks. The helpers return values, not references into
 * locked data.
 */
#include "parts/parts.h"

#include <chrono>
#include <utility>

#include "elsewhere/elsewhere.h"
#include "panex_launcher/panex_launcher.h"
#include "settings/settings.h"

namespace parts {

// Members initialise in the order the class declares them, not the order written here. `launcher_`
// reads `flockets_`, and `ready_` reads `launcher_`, `launches_`, `inbox_` and `setup_`, so those
// must stay declared earlier.
Parts::Parts(locks::Shared<inbox::Inbox> inbox, panex::Flockets flockets, locks::Shared<vorn::Setup> setup,
             locks::Shared<panex::Size> size, locks::Shared<talk::Talk> talk, clocks::Clock& clock)
    : inbox_(std::move(inbox)),
      flockets_(std::move(flockets)),
      setup_(std::move(setup)),
      size_(std::move(size)),
      sessions_(locks::shared<session::Sessions>(
          "sessions lock", clock,
          session::Outside{.transcript = elsewhere::transcript, .transcripts = elsewhere::transcripts})),
      launches_(locks::shared<vorn::Launches>("launches lock")),
      moves_(locks::shared<vorn::Moves>("moves lock")),
      talk_(std::move(talk)),
      overlaps_(locks::shared<overlap::Tracker>("overlaps lock")),
      kept_(std::make_shared<Kept>()),
      launcher_(std::make_shared<panex::PanexLauncher>(flockets_.yours, flockets_.vorn, panex::Wiring{}, clock)),
      ready_(std::make_shared<ready::ReadyAgent>(launcher_, launches_, inbox_, setup_, settings::path().parent_path(),
                                                 clock)),
      clock_(&clock) {}

std::uint64_t wall_seconds(Parts& service) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(service.clock().wall().time_since_epoch()).count();
  // Without the clamp, a clock one second before the epoch would turn -1 into
  // 18446744073709551615.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<inbox::Entry> entry_of(Parts& service, const std::string& target) {
  return service.inbox().with([&](inbox::Inbox& in) -> std::optional<inbox::Entry> {
    // The pointer is used only while the lock is held; what leaves is a copy.
    const inbox::Entry* found = in.find(target);
    return found ? std::optional(*found) : std::nullopt;
  });
}

std::optional<session::Summary> summary(Parts& service, const inbox::Entry& entry) {
  return session::read_shared(service.sessions(), service.flockets().of(entry.origin), entry.pane_id, entry.kind,
                              entry.cwd,
                              [](session::Sessions& s, const session::Read& read) { return s.summary(read); });
}

}  // namespace parts
