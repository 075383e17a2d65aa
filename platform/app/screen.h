// The app's full screen, on ncurses: redrawn in place, never scrolled. A
// header with the service's summary, the island line and the newest
// reminder; the tabs; the inbox rows with the selected one marked; a
// message line; a status line with the keys. Arrows and j/k move the
// selection, digits answer the selected row, Escape or u takes the held
// answer back, Enter sends it now, ":" opens the command line. Runs on the
// main queue; a thread of its own only waits for keys and resizes.
#pragma once

#include "commands.h"
#include "rows.h"

#include "runtime/main_queue.h"

#include <optional>
#include <string>
#include <vector>

namespace VornApp {

class Screen {
 public:
  Screen(Port& port, Commands& commands, VornShared::MainQueue& main);
  ~Screen();

  // Takes the terminal and draws; false when there is none to take.
  bool open();
  // Gives the terminal back.
  void close();
  void draw();

  void message(const std::string& text);
  void island(const std::string& line) { island_ = line; }
  void reminder(const std::string& line) { reminder_ = line; }
  void paneServer(std::optional<std::string> lost) { lostPanes_ = std::move(lost); }
  // Called with the key's effect: false once the person quit.
  void onQuit(std::function<void()> quit) { quit_ = std::move(quit); }

 private:
  struct Prompt {
    std::string label;
    std::string typed;
    // For words of a typed choice: the entry and the key; none: a command.
    std::optional<std::pair<std::string, std::int64_t>> answering;
  };

  void readKeys();
  void resized();
  void key(int code, bool function);
  void promptKey(int code, bool function);
  void answerSelected(std::int64_t key);
  std::vector<Entry> order() const;
  std::optional<Entry> selected() const;
  void drawBody(int top, int height, int width);

  Port& port_;
  Commands& commands_;
  VornShared::MainQueue& main_;
  bool open_ = false;
  int wakeup_[2] = {-1, -1};  // written by the resize signal
  std::string island_;
  std::string reminder_;
  std::optional<std::string> lostPanes_;
  std::optional<std::string> message_;
  std::optional<Prompt> prompt_;
  std::vector<std::string> overlay_;  // help, or a command's lines
  int first_ = 0;                     // the first body line shown
  std::function<void()> quit_;
};

}  // namespace VornApp
