// Where the app's sentences go: printed in the line mode, the message line
// on the screen. Set once at start; used on the main queue.
#pragma once

#include <functional>
#include <string>

namespace VornApp {

// How long a sentence stays on the screen: the notice time, or until the
// next key for one the person reads off to type elsewhere (a pairing code).
enum class Stays { a_while, until_a_key };
using Say = std::function<void(const std::string&)>;
using Sink = std::function<void(const std::string&, Stays)>;

void sayTo(Sink sink);
// One sentence, free of control codes.
void say(const std::string& line, Stays stays = Stays::a_while);

}  // namespace VornApp
