// The service's background loops. Each belongs to the part it serves and
// starts nothing until that part is built.
#include "explain/model.h"
#include "service/service.h"
#include "settings/settings.h"
#include "threads/threads.h"

namespace service {

void Service::give_tools_to_running_agents(locks::Shared<talk::Tokens>) {}
void Service::keep_an_agent_ready() {}

void Service::explain_questions() {
  const bool on = settings::Settings::load().explain;
  inbox_->with([&](inbox::Inbox& in) { in.set_explaining(on); });
  explain::model::explain_forever(inbox_, [self = *this](const inbox::Entry& entry) mutable {
    auto about = self.summary(entry);
    return about ? about->last_said : std::nullopt;
  });
}

void Service::answer_allowed_questions() {
  threads::spawn([self = *this]() mutable {
    for (;;) {
      self.answer_allowed();
      self.clock_->sleep(std::chrono::milliseconds(150));
    }
  });
}

void Service::watch_away() {}
void Service::keep_marks() {}
void Service::conduct() {}

}  // namespace service
