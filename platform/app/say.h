// Where the app's sentences and pages go: printed in the line mode; on the
// screen a sentence in the message line, a page over the rows, scrolled
// until a key closes it. Set once at start; used on the main queue. What
// comes here is already in the person's language: each caller looks its
// text up through `L`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VornApp {

// How long a sentence stays on the screen: the notice time, or until the
// next key for one the person reads off to type elsewhere (a pairing code).
enum class Stays { a_while, until_a_key };
using Say = std::function<void(const std::string&)>;
using Sink = std::function<void(const std::string&, Stays)>;

void sayTo(Sink sink);
// One sentence, free of control codes.
void say(const std::string& line, Stays stays = Stays::a_while);

struct Line {
  // How a face may draw it; the words are the same.
  enum class Look { plain, name, label, low, check, risky, held, refused, quiet, heading, added, removed, agent, kind };

  std::string text;
  Look look = Look::plain;
  int hue = 0;            // for Look::agent: the agent's colour among those shown
  std::uint32_t dot = 0;  // for Look::kind: the agent kind's dot colour, 0xRRGGBB
  bool operator==(const Line&) const = default;
};
using PageSink = std::function<void(const std::vector<Line>&)>;

void pageTo(PageSink sink);
// A page of lines (a diff, an agent's conversation), each free of control codes.
void showPage(std::vector<Line> lines);

}  // namespace VornApp
