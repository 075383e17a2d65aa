// The service's settings, the talk settings kept among them, the quit check
// and the stored quit choice. Each is one call through the request runner;
// the caller decides what shows.
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

using VornShared::Json;

void SettingsModel::settings(std::function<void(Outcome<VornSettings>)> done) {
  request<VornSettings>("settings.get", {}, std::move(done));
}

// A default-made change is not neutral: it sends a null threshold (never notify) and false for
// never_send_to_model. To alter one setting, fill these two from the current settings first.
void SettingsModel::save(const SettingsChange& change, std::function<void(Outcome<VornSettings>)> done) {
  Params params{{"threshold_secs", change.thresholdSecs ? Json(*change.thresholdSecs) : Json(nullptr)},
                {"never_send_to_model", change.neverSendToModel}};
  if (change.providerKey) params["provider_key"] = *change.providerKey;
  if (change.model) params["model"] = *change.model;
  // The test is for presence, not truth: a set false is sent as false, and only an unset value
  // leaves its key out. The first std::pair gives the list its element type, so the braced rows
  // after it can stay short.
  for (auto [key, value] : {std::pair{"suggest_next_steps", change.suggestNextSteps},
                            {"start_without_asking", change.startWithoutAsking},
                            {"keep_agent_ready", change.keepAgentReady},
                            {"explain", change.explain}})
    if (value) params[key] = *value;
  request<VornSettings>("settings.set", std::move(params), std::move(done));
}

// The reply feeds Quitting::plan, which takes an empty optional when the call failed.
void SettingsModel::quitCheck(std::function<void(Outcome<VornShared::QuitCheck>)> done) {
  request<VornShared::QuitCheck>("quit.check", {}, std::move(done));
}

void SettingsModel::rememberQuit(VornShared::OnQuit onQuit, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("quit.remember", {{"on_quit", VornShared::rawValue(onQuit)}}, std::move(done));
}

// Two calls in sequence: it reads the current settings, then writes the four talk values together
// with the threshold and never_send_to_model just read, so that saving talk doesn't reset those
// two.
void SettingsModel::saveTalk(bool on, VornShared::TalkLevel level, std::uint32_t turns, std::uint32_t rate,
                             std::function<void(Outcome<VornSettings>)> done) {
  // The weak pointer keeps a pending read from prolonging the model's life.
  settings([weak = weak_from_this(), on, level, turns, rate, done = std::move(done)](Outcome<VornSettings> now) {
    auto model = weak.lock();
    // After a failed read there are no values to carry over, so the error goes to the caller and
    // nothing is written.
    if (!now || !model) return done(std::move(now));
    model->request<VornSettings>("settings.set",
                                 {{"threshold_secs", now->thresholdSecs ? Json(*now->thresholdSecs) : Json(nullptr)},
                                  {"never_send_to_model", now->neverSendToModel},
                                  {"agents_talk", on},
                                  {"talk_level", std::string(VornShared::rawValue(level))},
                                  {"talk_turns", turns},
                                  {"talk_rate", rate}},
                                 std::move(done));
  });
}

}  // namespace VornKit
