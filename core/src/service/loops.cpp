// The service's background loops. Each belongs to the part it serves and
// starts nothing until that part is built.
#include "service/service.h"

namespace service {

void Service::give_tools_to_running_agents(locks::Shared<talk::Tokens>) {}
void Service::keep_an_agent_ready() {}
void Service::explain_questions() {}
void Service::answer_allowed_questions() {}
void Service::watch_away() {}
void Service::keep_marks() {}
void Service::conduct() {}

}  // namespace service
