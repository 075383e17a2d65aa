// The commands on one agent: interrupting it, moving it, typing into its
// terminal, its suggested next steps, and the agents' command-line tools.
// Each is one call through the request runner; the caller decides what shows.
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

void AgentsModel::interrupt(const std::string& target, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.interrupt", {{"target", target}}, std::move(done));
}

void AgentsModel::move(const std::string& target, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.move", {{"target", target}}, std::move(done));
}

void AgentsModel::type(const std::string& text, const std::string& into, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.type", {{"target", into}, {"text", text}}, std::move(done));
}

void AgentsModel::suggestions(const std::string& target, std::function<void(Outcome<std::vector<std::string>>)> done) {
  request<Suggestions>("agent.suggest", {{"target", target}}, [done = std::move(done)](Outcome<Suggestions> reply) {
    if (!reply) return done(std::unexpected(std::move(reply.error())));
    done(std::move(reply->steps));
  });
}

void AgentsModel::providers(std::function<void(Outcome<std::vector<ProviderStatus>>)> done) {
  request<Providers>("providers.status", {}, [done = std::move(done)](Outcome<Providers> reply) {
    if (!reply) return done(std::unexpected(std::move(reply.error())));
    done(std::move(reply->providers));
  });
}

}  // namespace VornKit
