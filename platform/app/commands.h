// The typed commands both faces of the app take (the screen after ":", the
// line mode on every line): answering a row by number, voice words, tabs,
// kinds, the quiet fold, undo, sending now, the banner's action, the
// practice question, the task, cloud and iPhone commands. Every mistake
// gets one line that names it. Lives on the main queue with the model.
#pragma once

#include "phone.h"
#include "port.h"
#include "say.h"
#include "voice.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VornApp {

struct Commands {
  Port& port;
  Window& window;
  Voice& voice;
  // The ids of the rows as the person last saw them numbered; empty where rows have no numbers.
  std::vector<std::string> numbered;
  // The iPhone link, when the app made one.
  VornKit::PhoneLink* phone = nullptr;

  enum class Next { stay, quit };
  Next run(const std::string& line);

  // "Pair <name>? Code <six digits> (y/n)" while an iPhone asks to pair.
  std::optional<std::string> pairingAsk() const;

  // Moving between tabs and kinds, also bound to keys.
  void tab(std::size_t number);
  void nextTab(int step);
  void kind(const std::optional<std::string>& kind);
  void nextKind();

 private:
  void answerRow(std::size_t row, const std::string& rest);
};

// The command list, one line each.
std::vector<std::string> commandHelp();

}  // namespace VornApp
