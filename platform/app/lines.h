// The app's line mode, for scripts and pipes: the inbox printed as numbered
// rows whenever what it shows changes, the island line when it changes,
// and one command per line read from standard input. A row number, or its
// agent's name, answers the row printed under it, even after rows moved.
// Lives on the main queue.
#pragma once

#include "commands.h"
#include "rows.h"

#include <string>

namespace VornApp {

// The model's words for a held answer with line mode's key: "u", typed, where the screen has Escape.
std::string withTypedUndo(std::string text);

class Lines {
 public:
  Lines(Port& port, Commands& commands) : port_(port), commands_(commands) {}

  // Prints the inbox when it changed since it was last printed, or when asked to.
  void draw(bool again = false);
  void island(const std::string& line);

 private:
  Port& port_;
  Commands& commands_;
  std::string last_;
  std::string island_;
};

}  // namespace VornApp
