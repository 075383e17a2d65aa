// The words the speech recogniser should know: the inbox's agents and
// projects, the tasks, and the files the service lists.
#include "vornkit/voice/voice_model.h"

#include "vornkit/surroundings/surroundings.h"
#include "vornkit/voice/speaking.h"

namespace VornKit {

void VoiceModel::voiceWords(std::function<void(std::vector<std::string>)> done) {
  request<VornShared::VoiceWords>(
      "voice.words", Params{}, [weak = weak_from_this(), done = std::move(done)](Outcome<VornShared::VoiceWords> got) {
        auto model = weak.lock();
        if (!model) return done({});
        const auto& list = model->surroundings().inbox.get();
        done(Speaking::vocabulary(list ? list->entries : std::vector<VornShared::Entry>{},
                                  model->tasksModel().tasks.get(), got ? got->files : std::vector<std::string>{}));
      });
}

}  // namespace VornKit
