// The app's door lists its request families in one place. Each family's
// file holds its params records, its handlers and its rows
// (service/method.h).
#include "service/dispatch.h"

#include <fmt/format.h>

#include "service/agent_requests.h"
#include "service/agents_requests.h"
#include "service/allow_requests.h"
#include "service/away_requests.h"
#include "service/cloud_requests.h"
#include "service/conductor_requests.h"
#include "service/git_requests.h"
#include "service/hooks_requests.h"
#include "service/inbox_answer.h"
#include "service/inbox_form.h"
#include "service/inbox_list.h"
#include "service/inbox_reads.h"
#include "service/launch_requests.h"
#include "service/method.h"
#include "service/notes_requests.h"
#include "service/providers_requests.h"
#include "service/quit_requests.h"
#include "service/router_requests.h"
#include "service/service.h"
#include "service/settings_requests.h"
#include "service/setup_requests.h"
#include "service/snapshot_requests.h"
#include "service/spend_requests.h"
#include "service/talk_requests.h"
#include "service/task_commit.h"
#include "service/task_requests.h"
#include "service/task_route.h"
#include "service/terminal_requests.h"
#include "service/terminals_requests.h"
#include "service/voice_requests.h"

namespace service {

// The map's keys are views of the names in the given rows, so those names must outlive the table.
// The families' own functions hold their rows in static arrays, which do.
MethodTable::MethodTable(std::initializer_list<std::span<const Method>> families) {
  // Families go in as listed, and emplace leaves a name that is already there alone. Order
  // therefore matters as soon as two families share a name.
  for (std::span<const Method> family : families)
    for (const Method& method : family) methods_.emplace(method.name, method);
}

Outcome MethodTable::dispatch(Parts& parts, std::string_view method, const nlohmann::json& params) const {
  auto row = methods_.find(method);
  // The name is matched whole and exactly: "inbox.lst" fails here with the message "no method
  // inbox.lst", and no handler runs.
  if (row == methods_.end()) return std::unexpected(Failure::unknown_method(fmt::format("no method {}", method)));
  return row->second.handler(Call{parts, method, params});
}

// None covers two cases, a name that isn't in the table and a method whose row gives no wire
// function. A caller that gets none can go on to dispatch, which tells the two apart.
std::optional<std::string> MethodTable::dispatch_wire(Parts& parts, std::string_view method,
                                                      const nlohmann::json& params) const {
  auto row = methods_.find(method);
  // The row of "inbox.list" has a third member, its wire function, and passes this test; that of
  // "inbox.watch" names only a handler and gives none.
  if (row == methods_.end() || !row->second.wire) return std::nullopt;
  return row->second.wire(Call{parts, method, params});
}

const MethodTable& app_methods() {
  // Built at the first call, once even when several threads arrive together. It is never deleted,
  // so the reference stays good until the process ends, also while other static objects are being
  // destroyed.
  static const auto* table = new MethodTable{
      inbox_list_methods(), inbox_answer_methods(), inbox_form_methods(), inbox_reads_methods(), allow_methods(),
      agent_methods(),      launch_methods(),       providers_methods(),  talk_methods(),        notes_methods(),
      settings_methods(),   setup_methods(),        quit_methods(),       terminal_methods(),    terminals_methods(),
      hooks_methods(),      router_methods(),       task_methods(),       task_route_methods(),  task_commit_methods(),
      voice_methods(),      spend_methods(),        away_methods(),       snapshot_methods(),    git_methods(),
      conductor_methods(),  agents_methods(),       cloud_methods(),
  };
  return *table;
}

Outcome Service::dispatch(std::string_view method, const nlohmann::json& params) {
  // The service passes itself as the parts the handlers work on.
  return app_methods().dispatch(*this, method, params);
}

}  // namespace service
