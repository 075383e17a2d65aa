// One request line on the agent socket, from a known agent or not, against
// a talk book in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent_api/agent_api.h"

namespace {

agent_api::AgentApi& api() {
  static auto* made = [] {
    auto tokens = locks::shared<talk::Tokens>("tokens lock");
    tokens->with([](talk::Tokens& t) {
      t.insert("tok", "ada");
      t.insert("bob", "bob");
    });
    auto inbox = locks::shared<inbox::Inbox>("inbox lock");
    inbox->with([](inbox::Inbox& in) {
      for (const char* name : {"ada", "bob"})
        in.upsert(panex::Origin::Vorn, panex::Agent{.name = name, .pane_id = name, .agent = "claude"}, std::nullopt);
    });
    // The clock stands still, so the rate limit bounds how much the book grows.
    return new agent_api::AgentApi(
        locks::shared<talk::Talk>("talk lock"), tokens, inbox, [] { return std::uint64_t{1000}; },
        [] { return settings::Settings{}; });
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)api().respond(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
