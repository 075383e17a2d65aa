/*
 * Sets up the record the features share and carries out its small side effects. A notice shows at
 * once on the caller's queue, while its clearing travels through the clock and then the main queue
 * before it touches the field again.
 */
#include "vornkit/surroundings/surroundings.h"

#include <cstdio>

namespace VornKit {

Surroundings::Surroundings(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
                           double pollInterval, Duration undoWindow, Duration noticeFor, Place place)
    : client(std::move(client)),
      supervisor(std::move(supervisor)),
      pollInterval(pollInterval),
      undoWindow(undoWindow),
      noticeFor(noticeFor),
      main_(place.main),
      background_(place.background),
      clock_(std::move(place.clock)),
      defaults_(place.defaults ? std::move(*place.defaults) : VornShared::UserDefaults::standard()),
      calendar_(place.calendar ? std::move(*place.calendar) : Calendar::current()) {}

void Surroundings::logOnce(const std::string& line) {
  // `insert` reports true only for a line not yet in the set, so a repeat prints nothing.
  if (logged_.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
}

void Surroundings::tell(const std::string& text) {
  notice.set(text);
  announce.get()(text);
  clock_->after(noticeFor, [this, weak = owner(), text] {
    // The model holds this record: while it lives, so does the queue.
    if (weak.expired()) return;
    // The model can go between the post and its run, so the weak handle is tested a second time
    // here.
    main_.post([this, weak, text] {
      // A newer notice is never cleared by an older timer.
      if (weak.lock() && notice.get() == text) notice.set(std::nullopt);
    });
  });
}

void Surroundings::markRead(const VornShared::Entry& entry) {
  if (!entry.unread) return;
  // The job holds the client itself and not `this`, so it can outlast the model. A failed send is
  // dropped.
  background_.run([client = client, target = entry.target] {
    (void)client->send("agent.mark_read", {{"target", target}});
  });
}

}  // namespace VornKit
