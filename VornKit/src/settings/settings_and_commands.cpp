// The service's settings, the commands on one agent, the quit check and the
// stored quit choice, suggested next steps and the agents' tools. Each is
// one call through the request runner; the caller decides what shows.
#include "app_model/app_model.h"

namespace VornKit {

using VornShared::Json;

void AppModel::settings(std::function<void(Outcome<VornSettings>)> done) {
  request<VornSettings>("settings.get", {}, std::move(done));
}

// The threshold and never_send_to_model go out with each save, so the caller must fill in both
// even when changing something else. An empty threshold is sent as null, not left out.
void AppModel::save(const SettingsChange& change, std::function<void(Outcome<VornSettings>)> done) {
  Params params{{"threshold_secs", change.thresholdSecs ? Json(*change.thresholdSecs) : Json(nullptr)},
                {"never_send_to_model", change.neverSendToModel}};
  // Left out when unset. A key that is set but empty is still sent.
  if (change.providerKey) params["provider_key"] = *change.providerKey;
  if (change.model) params["model"] = *change.model;
  // The test asks whether a value is present, not whether it is true, so switching a setting off
  // sends false while an untouched one sends nothing.
  for (auto [key, value] : {std::pair{"suggest_next_steps", change.suggestNextSteps},
                            {"start_without_asking", change.startWithoutAsking},
                            {"keep_agent_ready", change.keepAgentReady},
                            {"explain", change.explain}})
    if (value) params[key] = *value;
  // The answer is decoded as a whole VornSettings, the same type settings() delivers.
  request<VornSettings>("settings.set", std::move(params), std::move(done));
}

void AppModel::interrupt(const std::string& target, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.interrupt", {{"target", target}}, std::move(done));
}

void AppModel::move(const std::string& target, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.move", {{"target", target}}, std::move(done));
}

// The text comes first and the agent second, and both are strings, so swapped arguments would
// compile.
void AppModel::type(const std::string& text, const std::string& into, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("agent.type", {{"target", into}, {"text", text}}, std::move(done));
}

void AppModel::quitCheck(std::function<void(Outcome<VornShared::QuitCheck>)> done) {
  request<VornShared::QuitCheck>("quit.check", {}, std::move(done));
}

void AppModel::rememberQuit(VornShared::OnQuit onQuit, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("quit.remember", {{"on_quit", VornShared::rawValue(onQuit)}}, std::move(done));
}

// The reply wraps the list in an object; the lambda unwraps it so the caller gets plain strings.
void AppModel::suggestions(const std::string& target, std::function<void(Outcome<std::vector<std::string>>)> done) {
  request<Suggestions>("agent.suggest", {{"target", target}}, [done = std::move(done)](Outcome<Suggestions> reply) {
    // Returning here keeps done to a single call, with either the error or the steps.
    if (!reply) return done(std::unexpected(std::move(reply.error())));
    done(std::move(reply->steps));
  });
}

// Unwraps its reply as suggestions does: an error passes through unchanged, otherwise the list is
// moved out.
void AppModel::providers(std::function<void(Outcome<std::vector<ProviderStatus>>)> done) {
  request<Providers>("providers.status", {}, [done = std::move(done)](Outcome<Providers> reply) {
    if (!reply) return done(std::unexpected(std::move(reply.error())));
    done(std::move(reply->providers));
  });
}

}  // namespace VornKit
