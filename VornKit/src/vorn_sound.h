// The sounds the app model asks the app executable to play.
#pragma once

namespace VornKit {

enum class VornSound {
  sent,  // a held answer went to the agent
  undo,  // a held answer was taken back
};

}  // namespace VornKit
