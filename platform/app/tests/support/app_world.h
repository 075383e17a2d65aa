// The app's typed commands in this process, over a model whose service is
// scripted: `type` runs one line as the screen's command line or the line
// mode would, and `said` holds every sentence the app said, and each line
// of every page it showed, since. The
// model's background work runs when the main queue is drained.
#pragma once

#include "commands.h"
#include "model_world.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace VornKitTest {

class AppWorld : public ModelWorld {
 public:
  AppWorld() {
    VornApp::sayTo([this](const std::string& line, VornApp::Stays) { said.push_back(line); });
    VornApp::pageTo([this](const std::vector<VornApp::Line>& lines) {
      for (const auto& line : lines) said.push_back(line.text);
    });
  }
  ~AppWorld() {
    VornApp::sayTo([](const std::string&, VornApp::Stays) {});
    VornApp::pageTo([](const std::vector<VornApp::Line>&) {});
  }

  // Runs one typed line and what it started; true when it quits the app.
  bool type(const std::string& line) {
    const bool quits = commands.run(line) == VornApp::Commands::Next::quit;
    main.drain();
    return quits;
  }
  // Everything said since the last call, one sentence a line.
  std::string heard() {
    std::string out;
    for (const auto& line : said) out += line + "\n";
    said.clear();
    return out;
  }
  // Runs each line and checks what it said, a line at a time.
  struct Said {
    std::string typed;
    std::string said;
  };
  void expectSaid(std::initializer_list<Said> cases) {
    for (const auto& c : cases) {
      type(c.typed);
      EXPECT_EQ(heard(), c.said) << c.typed;
    }
  }

  VornApp::Port port{model};
  VornApp::Window window;
  VornApp::Voice voice{VornKit::VoiceKey::chosen(defaults())};
  VornApp::Commands commands{port, window, voice, {}};
  std::vector<std::string> said;
};

}  // namespace VornKitTest
