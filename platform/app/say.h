// Where the app's sentences go: printed in the line mode, the message line
// on the screen. Set once at start; used on the main queue.
#pragma once

#include <functional>
#include <string>

namespace VornApp {

using Say = std::function<void(const std::string&)>;

void sayTo(Say sink);
// One sentence, free of control codes.
void say(const std::string& line);

}  // namespace VornApp
