// The method table: every request method by its exact name, gathered from
// the request families in one place. Each family's file holds its params
// records, its handlers and its rows (service/method.h).
#include <fmt/format.h>

#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_map>

#include "service/agent_requests.h"
#include "service/agents_requests.h"
#include "service/allow_requests.h"
#include "service/away_requests.h"
#include "service/conductor_requests.h"
#include "service/git_requests.h"
#include "service/hooks_requests.h"
#include "service/inbox_answer.h"
#include "service/inbox_form.h"
#include "service/inbox_list.h"
#include "service/method.h"
#include "service/quit_requests.h"
#include "service/router_requests.h"
#include "service/service.h"
#include "service/settings_requests.h"
#include "service/setup_requests.h"
#include "service/snapshot_requests.h"
#include "service/spend_requests.h"
#include "service/talk_requests.h"
#include "service/task_requests.h"
#include "service/terminal_requests.h"
#include "service/voice_requests.h"

namespace service {
namespace {

const std::unordered_map<std::string_view, Handler>& methods() {
  static const auto* table = [] {
    auto* out = new std::unordered_map<std::string_view, Handler>;
    for (std::span<const Method> family : {
             inbox_list_methods(), inbox_answer_methods(), inbox_form_methods(), allow_methods(),
             agent_methods(),      talk_methods(),         settings_methods(),   setup_methods(),
             quit_methods(),       terminal_methods(),     hooks_methods(),      router_methods(),
             task_methods(),       voice_methods(),        spend_methods(),      away_methods(),
             snapshot_methods(),   git_methods(),          conductor_methods(),  agents_methods(),
         })
      for (const Method& method : family) out->emplace(method.name, method.handler);
    return out;
  }();
  return *table;
}

}  // namespace

Outcome Service::dispatch(std::string_view method, const nlohmann::json& params) {
  auto handler = methods().find(method);
  if (handler == methods().end()) return std::unexpected(Failure::unknown_method(fmt::format("no method {}", method)));
  return handler->second(Call{*this, method, params});
}

}  // namespace service
