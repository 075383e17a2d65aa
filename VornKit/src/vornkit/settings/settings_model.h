// The service's settings and the person's standing choices kept there: the
// settings as "settings.get" gives them, saving a change, the talk settings,
// the quit check and the stored quit choice. Each is one call through the
// root's request runner; it runs on the main queue and holds no state.
#pragma once

#include "vornkit/settings/vorn_settings.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornshared/models/setup.h"
#include "vornshared/models/talk.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornKit {

class SettingsModel : public FeatureModel<SettingsModel> {
 public:
  using FeatureModel::FeatureModel;

  void settings(std::function<void(Outcome<VornSettings>)> done);
  // threshold_secs and never_send_to_model always go; the rest only when given.
  struct SettingsChange {
    std::optional<std::uint64_t> thresholdSecs;
    bool neverSendToModel = false;
    std::optional<std::string> providerKey;
    std::optional<std::string> model;
    std::optional<bool> suggestNextSteps;
    std::optional<bool> startWithoutAsking;
    std::optional<bool> keepAgentReady;
    std::optional<bool> explain;
  };
  void save(const SettingsChange& change, std::function<void(Outcome<VornSettings>)> done);
  // Keeps the service's other settings as "settings.get" gives them.
  void saveTalk(bool on, VornShared::TalkLevel level, std::uint32_t turns, std::uint32_t rate,
                std::function<void(Outcome<VornSettings>)> done);
  void quitCheck(std::function<void(Outcome<VornShared::QuitCheck>)> done);
  void rememberQuit(VornShared::OnQuit onQuit, std::function<void(Outcome<Ignored>)> done);
};

}  // namespace VornKit
