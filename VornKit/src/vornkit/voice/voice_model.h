// Voice: the words the speech recogniser should know, from the inbox, the
// tasks and the service's list of files. What a spoken sentence asks for,
// the voice key, the meter and the dictation language are plain values
// beside it. Runs on the main queue.
#pragma once

#include "vornkit/surroundings/feature_model.h"
#include "vornkit/tasks/tasks_model.h"

#include <functional>
#include <string>
#include <vector>

namespace VornKit {

class VoiceModel : public FeatureModel<VoiceModel> {
 public:
  VoiceModel(Surroundings& surroundings, TasksModel& tasks) : FeatureModel(surroundings), tasks_(tasks) {}

  void voiceWords(std::function<void(std::vector<std::string>)> done);

  // ---- the lower features it reads ----
  TasksModel& tasksModel() const { return tasks_; }

 private:
  TasksModel& tasks_;
};

}  // namespace VornKit
