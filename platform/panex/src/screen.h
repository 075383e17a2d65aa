// One pane's terminal screen, kept by libvterm, with the lines that scrolled
// off its top, and the four ways of reading it as text or with colours.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "keys.h"

namespace panex {

enum class Source { Visible, Recent, RecentUnwrapped, Detection };

// "visible", "recent", "recent-unwrapped" or "detection".
std::optional<Source> source_named(std::string_view word);

class Screen {
 public:
  Screen(int rows, int cols, size_t scrollback_limit = 2000);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Bytes the program wrote to its terminal.
  void feed(std::string_view bytes);
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  const std::string& title() const { return title_; }

  // Every row ends with "\n"; trailing blank rows of the screen are left out,
  // trailing spaces of a row too. `lines` keeps only the last so many.
  // "recent" is the scrolled-off lines and then the screen; "recent-unwrapped"
  // joins a row that reaches the last column with the row after it;
  // "detection" reads like "visible".
  std::string read(Source source, std::optional<uint32_t> lines, bool ansi) const;

  // The bytes a key press sends to the program, as the terminal's modes say.
  std::string press(const KeyPress& key);
  // Text pasted the way the program asked for (bracketed when it enabled that).
  std::string paste(std::string_view text);
  // Answers the terminal owes the program (cursor reports and the like).
  std::string take_replies();

 private:
  struct Row {
    std::string text;
    std::string ansi;
    bool reaches_edge = false;
  };
  Row render(const VTermScreenCell* cells, int count) const;
  Row render_screen_row(int row) const;
  static int on_pushline(int cols, const VTermScreenCell* cells, void* self);
  static int on_termprop(VTermProp prop, VTermValue* value, void* self);
  static void on_output(const char* bytes, size_t len, void* self);

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  size_t scrollback_limit_;
  std::deque<Row> scrollback_;
  std::string title_;
  std::string output_;
};

}  // namespace panex
