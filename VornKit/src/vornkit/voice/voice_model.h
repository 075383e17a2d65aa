// Voice: the words the speech recogniser should know, from the inbox, the
// tasks and the service's list of files. What a spoken sentence asks for,
// the voice key, the meter and the dictation language are plain values
// beside it. Runs on the main queue.
#pragma once

#include "vornkit/app_model/feature_model.h"

#include <functional>
#include <string>
#include <vector>

namespace VornKit {

class VoiceModel : public FeatureModel<VoiceModel> {
 public:
  using FeatureModel::FeatureModel;

  void voiceWords(std::function<void(std::vector<std::string>)> done);
};

}  // namespace VornKit
