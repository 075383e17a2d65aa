/*
 * Feeds a program's terminal output through libvterm and turns the resulting cells into text rows,
 * with or without SGR colour sequences. Bytes given to feed change libvterm's screen and come back
 * through static callbacks that add to the scrollback, the title and the pending output. One
 * renderer serves both the lines scrolling off and the live screen, so read can put the two
 * together as equal rows. Key presses, pastes and the terminal's own answers share a single output
 * buffer, which is emptied each time it is handed out.
 */
#include "screen.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace panex {
namespace {

// Encodes one code point as one to four bytes, six bits to each continuation byte: U+20AC becomes
// E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The pen of one cell as the SGR sequences that set it from a reset state.
// Colours are always written in the extended forms (38;5;N, 38;2;R;G;B) so
// that readers can tell a palette colour from the terminal's default.
std::string pen_of(const VTermScreenCell& cell) {
  std::string pen;
  if (cell.attrs.bold) pen += "\x1b[1m";
  if (cell.attrs.italic) pen += "\x1b[3m";
  if (cell.attrs.underline) pen += "\x1b[4m";
  if (cell.attrs.reverse) pen += "\x1b[7m";
  if (cell.attrs.strike) pen += "\x1b[9m";
  // A default colour adds nothing, so a plain cell has an empty pen, which render relies on to
  // tell uncoloured blanks from coloured ones. The default test is passed in because foreground
  // and background have separate default flags.
  auto colour = [&](const VTermColor& c, int base, bool is_default) {
    if (is_default) return;
    if (VTERM_COLOR_IS_INDEXED(&c))
      pen += fmt::format("\x1b[{};5;{}m", base, c.indexed.idx);
    else
      pen += fmt::format("\x1b[{};2;{};{};{}m", base, c.rgb.red, c.rgb.green, c.rgb.blue);
  };
  colour(cell.fg, 38, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  colour(cell.bg, 48, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  return pen;
}

// Whether two cells are drawn with the same pen: a row's cells mostly
// share one, and building it afresh for each cell made a full-colour
// screen slow to read.
bool same_pen(const VTermScreenCell& a, const VTermScreenCell& b) {
  return a.attrs.bold == b.attrs.bold && a.attrs.italic == b.attrs.italic && a.attrs.underline == b.attrs.underline &&
         a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike && vterm_color_is_equal(&a.fg, &b.fg) &&
         vterm_color_is_equal(&a.bg, &b.bg);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace

std::optional<Source> source_named(std::string_view word) {
  if (word == "visible") return Source::Visible;
  if (word == "recent") return Source::Recent;
  if (word == "recent-unwrapped") return Source::RecentUnwrapped;
  if (word == "detection") return Source::Detection;
  return std::nullopt;
}

Screen::Screen(int rows, int cols, size_t scrollback_limit)
    : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols), scrollback_limit_(scrollback_limit) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Screen::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // The table is static because libvterm keeps the pointer rather than a copy. With no sb_popline,
  // lines in the scrollback do not return to the screen when it grows.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &Screen::on_termprop,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = &Screen::on_pushline,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it.
Screen::~Screen() { vterm_free(vt_); }

void Screen::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

// Rows already in the scrollback were rendered when they left the screen, so they keep their old
// width.
void Screen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

Screen::Row Screen::render(const VTermScreenCell* cells, int count) const {
  Row row;
  if (count > 0) {
    // A wide character's right half in the last column holds the marker -1, which counts as
    // reaching the edge; an empty cell or a space does not.
    uint32_t last = cells[count - 1].chars[0];
    row.reaches_edge = last != 0 && last != ' ';
  }
  std::string pen;
  const VTermScreenCell* drawn = nullptr;  // the last cell whose pen `pen` is
  size_t ansi_end = 0;                     // where the last cell that shows anything ends
  bool coloured_at_end = false;
  for (int col = 0; col < count; ++col) {
    const VTermScreenCell& cell = cells[col];
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    // Two checks: the cheap cell comparison avoids building a pen, and comparing the built strings
    // avoids writing a sequence that changes nothing.
    if (!drawn || !same_pen(*drawn, cell)) {
      std::string cell_pen = pen_of(cell);
      if (cell_pen != pen) {
        // pen_of assumes a reset state, so the old pen must be cleared first or its bold or colour
        // would leak into this cell.
        if (!pen.empty()) row.ansi += "\x1b[0m";
        row.ansi += cell_pen;
        pen = std::move(cell_pen);
      }
      drawn = &cell;
    }
    if (cell.chars[0] == 0) {
      row.text += ' ';
      row.ansi += ' ';
    } else {
      // A cell holds a base character and any combining ones, ended by a zero unless the array is
      // full.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(row.text, cell.chars[i]);
        append_utf8(row.ansi, cell.chars[i]);
      }
    }
    // Coloured blanks (a filled button, a highlighted row) count as content.
    bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
    if (!blank || !pen.empty()) {
      ansi_end = row.ansi.size();
      coloured_at_end = !pen.empty();
    }
  }
  row.text = std::string(trim_end(row.text));
  // Cuts trailing plain blanks along with any reset written before them, which is why the reset
  // may have to be added again. A bold "A" followed by plain spaces is cut right after the "A" and
  // then closed.
  row.ansi.resize(ansi_end);
  if (coloured_at_end) row.ansi += "\x1b[0m";
  return row;
}

Screen::Row Screen::render_screen_row(int row) const {
  std::vector<VTermScreenCell> cells(cols_);
  for (int col = 0; col < cols_; ++col) vterm_screen_get_cell(screen_, VTermPos{row, col}, &cells[col]);
  return render(cells.data(), cols_);
}

std::string Screen::read(Source source, std::optional<uint32_t> lines, bool ansi) const {
  std::vector<Row> rows;
  if (source == Source::Recent || source == Source::RecentUnwrapped)
    rows.assign(scrollback_.begin(), scrollback_.end());
  // Trailing rows are judged blank by their coloured form even for a plain read, so a row of
  // coloured blanks stays. If the whole screen is blank, the dropping goes on into the scrollback
  // rows.
  for (int r = 0; r < rows_; ++r) rows.push_back(render_screen_row(r));
  while (!rows.empty() && rows.back().ansi.empty()) rows.pop_back();

  std::vector<std::string> out;
  bool joining = false;
  for (const Row& row : rows) {
    const std::string& text = ansi ? row.ansi : row.text;
    if (joining)
      out.back() += text;
    else
      out.push_back(text);
    joining = source == Source::RecentUnwrapped && row.reaches_edge;
  }
  // The limit counts lines after joining: with 5 lines and a limit of 2, output starts at index 3.
  // A limit of 0 gives an empty string, and one of 5 or more gives everything.
  size_t first = lines && *lines < out.size() ? out.size() - *lines : 0;
  std::string joined;
  for (size_t i = first; i < out.size(); ++i) joined += out[i] + "\n";
  return joined;
}

std::string Screen::press(const KeyPress& key) {
  if (key.is_char)
    vterm_keyboard_unichar(vt_, key.ch, key.mod);
  else
    vterm_keyboard_key(vt_, key.key, key.mod);
  return take_replies();
}

// libvterm writes the paste markers through on_output, and only if the program enabled them, so
// the text must be appended between the two calls to land inside them.
std::string Screen::paste(std::string_view text) {
  vterm_keyboard_start_paste(vt_);
  output_.append(text);
  vterm_keyboard_end_paste(vt_);
  return take_replies();
}

std::string Screen::take_replies() { return std::exchange(output_, {}); }

int Screen::on_pushline(int cols, const VTermScreenCell* cells, void* self) {
  auto* screen = static_cast<Screen*>(self);
  // The row is rendered at once because the cells are only lent for the call. Dropping the oldest
  // row after each push keeps the scrollback within its limit.
  screen->scrollback_.push_back(screen->render(cells, cols));
  if (screen->scrollback_.size() > screen->scrollback_limit_) screen->scrollback_.pop_front();
  return 1;
}

int Screen::on_termprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_TITLE && value->string != nullptr) static_cast<Screen*>(self)->title_ = value->string;
  return 1;
}

void Screen::on_output(const char* bytes, size_t len, void* self) {
  static_cast<Screen*>(self)->output_.append(bytes, len);
}

}  // namespace panex
