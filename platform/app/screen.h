// The app's full screen, on ncurses: redrawn in place, never scrolled. A
// header with the service's summary, an iPhone's pairing ask, the island
// line and the newest reminder; the tabs; the inbox rows with the selected
// one marked; the message, which leaves after the notice time as the
// notifications in the header do (a pairing code at the next key); a
// status line with the keys of what is shown (a listing's or an agent
// page's own over the inbox's). Arrows and j/k move the selection, digits answer the
// selected row, Escape or u takes the held answer back, Enter sends it now,
// x clears a finished row, A and R allow, o opens the agent's page (T its
// other tab, Enter types into it, Esc back), P shows the panel in the
// window's place, ":" opens the command line; y
// and n answer a pairing ask. Keys go only where they are aimed: the command
// line takes every key until Enter or Esc; a listing shown over the rows
// closes on a key that does nothing else (but ":" and q; Esc takes a held
// answer back too, as the undo bar under it says), so no key reaches a row
// unless the rows are shown and that row is selected, and a digit right
// after an answer moved the selection on only picks that row. A listing
// longer than the window scrolls. A resize is drawn once per new size; a
// window under 20×5 gets one line saying it is too small. Runs on the main
// queue; a thread of its own only waits for keys and resizes.
#pragma once

#include "commands.h"
#include "rows.h"

#include "vornkit/helpers/clock.h"
#include "vornshared/runtime/main_queue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VornApp {

class Screen {
 public:
  Screen(Port& port, Commands& commands, VornShared::MainQueue& main, VornKit::Duration noticeFor);
  ~Screen();

  // Takes the terminal and draws; false when there is none to take.
  bool open();
  // Gives the terminal back.
  void close();
  void draw();

  void message(const std::string& text, Stays stays = Stays::a_while);
  // Lines over the rows, scrolled with the inbox's keys until another key closes them.
  void page(std::vector<Line> lines);
  // A notification as the desktop shows it, in the header: it leaves after the notice time too.
  void notice(const std::string& text);
  // The island's line; true when it changed.
  bool island(const std::string& line) {
    if (line == island_) return false;
    island_ = line;
    return true;
  }
  void reminder(const std::string& line) { reminder_ = line; }
  void paneServer(std::optional<std::string> lost) { lostPanes_ = std::move(lost); }
  // Called with the key's effect: false once the person quit.
  void onQuit(std::function<void()> quit) { quit_ = std::move(quit); }
  // Called before each key is acted on.
  void onKey(std::function<void()> pressed) { pressed_ = std::move(pressed); }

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
  void openCommandLine();
  void quit();
  void answerSelected(std::int64_t key);
  // Tab on the command line: the typed line's last word completed as far as
  // it is certain, the candidates in the message when several are left.
  void complete(std::string& typed);
  std::vector<Entry> order() const;
  std::optional<Entry> selected() const;
  // Shows `text` in `shown` until the notice time is up or a newer one replaced it.
  void showFor(std::optional<std::string>& shown, std::uint64_t& number, const std::string& text);
  // What the rows' place says when no row is listed.
  std::string emptyLine() const;
  void drawBody(int top, int height, int width);
  void drawOverlay(int top, int height, int width);
  std::string promptShown(int width) const;
  std::string statusLine() const;
  // True when the key scrolled the listing shown over the rows.
  bool scrollOverlay(int code, bool function);
  // On an agent's page: T the other tab, Enter types into it, a digit answers it; true when the key did one.
  bool agentPageKey(int code, bool function);

  Port& port_;
  Commands& commands_;
  VornShared::MainQueue& main_;
  const VornKit::Duration noticeFor_;
  bool open_ = false;
  std::pair<int, int> size_;  // the rows and columns the screen was last laid out for
  int wakeup_[2] = {-1, -1};  // written by the resize signal
  std::string island_;
  std::string reminder_;
  std::optional<std::string> lostPanes_;
  std::optional<std::string> message_;
  std::uint64_t messageNumber_ = 0;  // the newest message's, so an older one's timer leaves it
  std::optional<std::string> notice_;
  std::uint64_t noticeNumber_ = 0;
  std::optional<Prompt> prompt_;
  std::vector<Line> overlay_;             // help, or a command's lines
  std::optional<Paging> pageOf_;          // the agent whose page the overlay is
  int first_ = 0;                         // the first body line shown
  std::optional<std::string> movedOnTo_;  // the row an answer moved the selection to, until another key
  int overlayFirst_ = 0;                  // the first overlay line shown
  int overlayLast_ = 0;                   // the greatest first line, once drawn: 0 when it all fits
  int overlayRoom_ = 1;                   // the listing's lines in view, once drawn
  std::function<void()> quit_;
  std::function<void()> pressed_;
};

}  // namespace VornApp
