// A service for the launching, task and follow-up tests: a private home,
// a manual clock, its own terminals marked ready, and a scripted launcher
// in place of the pane server's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "service/service.h"
#include "support/inbox_fixture.h"
#include "support/forever.h"
#include "support/panex_fake.h"
#include "support/scripted_launcher.h"

namespace launch_test {

struct OpsService {
  panex_test::TempHome temp;
  // Outlives the launch and start threads a test leaves running.
  clocks::Manual& clock = forever::make<clocks::Manual>();
  std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  locks::Shared<vorn::Setup> setup =
      locks::shared<vorn::Setup>("setup lock", vorn::Setup{.state = vorn::SetupState::ready, .message = ""});
  service::Service service;

  explicit OpsService(panex::Flockets flockets = {})
      : service(inbox, std::move(flockets), setup, locks::shared<panex::Size>("size lock"),
                std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"), clock) {
    service.use_launcher(launcher);
  }

  std::filesystem::path home() const { return std::filesystem::canonical(temp.dir()); }
  std::vector<vorn::Launch> launches() {
    return service.launches().with([](vorn::Launches& l) { return l; });
  }
  std::optional<vorn::Launch> launch(const std::string& name) {
    for (auto& l : launches())
      if (l.name == name) return l;
    return std::nullopt;
  }
  void add_agent(panex::Origin origin, const std::string& name, const std::string& pane, panex::AgentState state,
                 std::string kind, std::string cwd) {
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(origin, inbox_fixture::agent(pane, name, state, std::move(kind), std::move(cwd)), std::nullopt);
    });
  }
  nlohmann::json call(std::string_view method, const nlohmann::json& params) {
    auto out = service.dispatch(method, params);
    if (!out) return {{"error", {{"code", out.error().code}, {"message", out.error().message}}}};
    return *out;
  }
};

}  // namespace launch_test
