#include "screen.h"

#include "bindings.h"

#include "vornkit/agents/agent_frame.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <mutex>
#include <thread>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncurses.h>

namespace VornApp {

using Look = Line::Look;
using VornShared::L;

namespace {

const HeldKeys kKeys{"Esc or u", "n"};
constexpr const char* kStatus =
    " ↑↓/jk select  1-9 answer  Esc/u undo  n send now  Tab tab  f kind  : command  ? keys  q quit";

// The smallest window the screen lays out (rows, columns).
constexpr std::pair<int, int> kLeast{5, 20};

// The resize signal's end of the wake-up pipe.
std::atomic<int> resizeFd{-1};

void onResize(int) {
  const int fd = resizeFd.load();
  if (fd < 0) return;
  const char byte = 'r';
  [[maybe_unused]] auto ignored = ::write(fd, &byte, 1);
}

enum Pair : short { kName = 1, kLabel, kLow, kCheck, kRisky, kHeld, kRefused, kQuiet, kHue };

attr_t attributes(Look look) {
  if (!has_colors()) return look == Look::name || look == Look::label || look == Look::heading ? A_BOLD : A_NORMAL;
  switch (look) {
    case Look::plain:
      return A_NORMAL;
    case Look::name:
      return A_BOLD | COLOR_PAIR(kName);
    case Look::label:
      return A_BOLD | COLOR_PAIR(kLabel);
    case Look::low:
      return COLOR_PAIR(kLow);
    case Look::check:
      return A_BOLD | COLOR_PAIR(kCheck);
    case Look::risky:
      return A_BOLD | COLOR_PAIR(kRisky);
    case Look::held:
      return A_BOLD | COLOR_PAIR(kHeld);
    case Look::refused:
      return COLOR_PAIR(kRefused);
    case Look::quiet:
      return A_DIM;
    case Look::heading:
      return A_BOLD;
    case Look::added:
      return COLOR_PAIR(kLow);
    case Look::removed:
      return COLOR_PAIR(kRisky);
    case Look::agent:
      return A_BOLD | COLOR_PAIR(kHue);
    case Look::kind:
      return A_BOLD;
  }
  return A_NORMAL;
}

// A colour as the terminal has it: the nearest of the 6×6×6 cube of 256
// colours, else the one of the eight given.
short terminalColour(std::uint32_t rgb, short eight) {
  if (COLORS < 256) return eight;
  auto level = [&](int shift) { return static_cast<short>((((rgb >> shift) & 0xFF) * 5 + 127) / 255); };
  return static_cast<short>(16 + 36 * level(16) + 6 * level(8) + level(0));
}

// The pair of a kind's dot colour, made the first time it is drawn.
short kindPair(std::uint32_t dot) {
  static std::map<std::uint32_t, short> made;
  auto [at, added] = made.try_emplace(dot, static_cast<short>(kHue + 5 + made.size()));
  if (added) init_pair(at->second, terminalColour(dot, COLOR_WHITE), -1);
  return at->second;
}

// An agent's line takes its agent's colour, one pair per colour of the
// palette; a kind's line its kind's dot colour.
attr_t attributes(const Line& line) {
  if (!has_colors()) return attributes(line.look);
  if (line.look == Look::agent) return A_BOLD | COLOR_PAIR(kHue + std::clamp(line.hue, 0, 4));
  if (line.look == Look::kind) return A_BOLD | COLOR_PAIR(kindPair(line.dot));
  return attributes(line.look);
}

// The agent palette's five colours (lime, teal, periwinkle, orchid, pink),
// on a dark appearance.
void initHues() {
  constexpr short eight[] = {COLOR_GREEN, COLOR_CYAN, COLOR_BLUE, COLOR_MAGENTA, COLOR_RED};
  const auto& palette = VornKit::AgentHue::palette();
  for (std::size_t i = 0; i < palette.size(); ++i)
    init_pair(static_cast<short>(kHue + i), terminalColour(palette[i].dark, eight[i]), -1);
}

// The text's characters and their widths on a terminal.
std::vector<std::pair<std::wstring, int>> cells(const std::string& text) {
  std::vector<std::pair<std::wstring, int>> out;
  std::mbstate_t state{};
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    wchar_t c = 0;
    std::size_t used = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
    if (used == 0 || used > static_cast<std::size_t>(end - at)) {
      state = {};
      c = L'?';
      used = 1;
    }
    at += used;
    const int width = ::wcwidth(c);
    if (width < 0) continue;
    if (width == 0 && !out.empty())
      out.back().first += c;  // a combining mark stays with its letter
    else
      out.push_back({std::wstring(1, c), width});
  }
  return out;
}

// The text in lines of at most `width` columns; with `hanging`, the lines
// after the first start under its words.
std::vector<std::wstring> wrapped(const std::string& text, int width, bool hanging = true) {
  auto all = cells(text);
  int indent = 0;
  while (indent < static_cast<int>(all.size()) && all[indent].first == L" ") ++indent;
  indent = hanging ? std::min(indent + 2, width / 3) : 0;
  std::vector<std::wstring> out;
  std::size_t at = 0;
  bool firstLine = true;
  while (at < all.size() || firstLine) {
    const int room = firstLine ? width : width - indent;
    std::wstring line = firstLine ? L"" : std::wstring(indent, L' ');
    int used = 0;
    std::size_t end = at, lastSpace = std::wstring::npos;
    while (end < all.size() && used + all[end].second <= room) {
      if (all[end].first == L" ") lastSpace = end;
      used += all[end++].second;
    }
    if (end < all.size() && lastSpace != std::wstring::npos && lastSpace > at) end = lastSpace + 1;
    for (std::size_t i = at; i < end; ++i) line += all[i].first;
    if (end == at && at < all.size()) ++end;  // a character wider than the room
    out.push_back(line);
    at = end;
    firstLine = false;
  }
  return out;
}

// The text cut to `width` columns.
std::wstring cut(const std::string& text, int width) {
  std::wstring out;
  int used = 0;
  for (const auto& [chars, w] : cells(text)) {
    if (used + w > width) break;
    out += chars;
    used += w;
  }
  return out;
}

void put(int row, const std::string& text, int width, attr_t look = A_NORMAL, bool fill = false) {
  auto shown = cut(text, width);
  attron(look);
  mvaddwstr(row, 0, shown.c_str());
  if (fill) {
    int x = getcurx(stdscr);
    if (x < width) hline(' ', width - x);
  }
  attroff(look);
}

}  // namespace

Screen::Screen(Port& port, Commands& commands, VornShared::MainQueue& main, VornKit::Duration noticeFor)
    : port_(port), commands_(commands), main_(main), noticeFor_(noticeFor) {}

Screen::~Screen() { close(); }

bool Screen::open() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_ALL, "C.UTF-8");
  if (::pipe2(wakeup_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  resizeFd = wakeup_[1];
  // Ours before ncurses starts, so it leaves the resize signal to us.
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  if (initscr() == nullptr) return false;
  open_ = true;
  size_ = {LINES, COLS};
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
    init_pair(kName, COLOR_CYAN, -1);
    init_pair(kLabel, -1, -1);
    init_pair(kLow, COLOR_GREEN, -1);
    init_pair(kCheck, COLOR_YELLOW, -1);
    init_pair(kRisky, COLOR_RED, -1);
    init_pair(kHeld, COLOR_MAGENTA, -1);
    init_pair(kRefused, COLOR_RED, -1);
    initHues();
  }
  // Waits for keys and resizes; the keys are read on the main queue, one
  // batch at a time, so ncurses is only ever touched there.
  std::thread([this, in = wakeup_[0]] {
    std::mutex mutex;
    std::condition_variable read;
    bool pending = false;
    while (true) {
      pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {in, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents & POLLIN) {
        // Any number of signals since the last look make one look at the size.
        char drained[64];
        while (::read(in, drained, sizeof drained) > 0) {
        }
        main_.post([this] { resized(); });
      }
      if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        return main_.post([this] {
          if (quit_) quit_();
        });
      if (!(watched[0].revents & POLLIN)) continue;
      std::unique_lock lock(mutex);
      pending = true;
      main_.post([this, &mutex, &read, &pending] {
        readKeys();
        std::lock_guard done(mutex);
        pending = false;
        read.notify_one();
      });
      read.wait(lock, [&] { return !pending; });
    }
  }).detach();
  draw();
  return true;
}

void Screen::close() {
  if (!open_) return;
  open_ = false;
  endwin();
}

void Screen::showFor(std::optional<std::string>& shown, std::uint64_t& number, const std::string& text) {
  shown = text;
  // The clock's thread only posts: what is shown is read and cleared here.
  VornKit::systemClock()->after(noticeFor_, [this, &shown, &number, mine = ++number] {
    main_.post([this, &shown, &number, mine] {
      if (mine != number || !shown) return;
      shown.reset();
      draw();
    });
  });
}

void Screen::notice(const std::string& text) {
  showFor(notice_, noticeNumber_, text);
  draw();
}

void Screen::message(const std::string& text, Stays stays) {
  if (text.find('\n') == std::string::npos && stays == Stays::until_a_key) {
    message_ = text;
    ++messageNumber_;  // no older message's timer takes it away
  } else if (text.find('\n') == std::string::npos) {
    showFor(message_, messageNumber_, text);
  } else {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      auto end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back({text.substr(at, end - at)});
      at = end + 1;
    }
    return page(std::move(lines));
  }
  draw();
}

void Screen::page(std::vector<Line> lines) {
  overlay_ = std::move(lines);
  pageOf_ = std::exchange(commands_.paging, std::nullopt);
  // An agent page's keys leave its end for the key line, in view however long the page.
  if (pageOf_ && !overlay_.empty() && overlay_.back().text == pageOf_->keys) overlay_.pop_back();
  overlayFirst_ = 0;
  draw();
}

void Screen::readKeys() {
  if (!open_) return;
  wint_t code = 0;
  for (int got; (got = get_wch(&code)) != ERR;) {
    if (pressed_) pressed_();
    key(static_cast<int>(code), got == KEY_CODE_YES);
    if (!open_) return;
  }
  draw();
}

// Only a size the screen wasn't laid out for is acted on: ncurses answers
// resizeterm with a KEY_RESIZE of its own, which must not start another.
void Screen::resized() {
  if (!open_) return;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  const std::pair<int, int> now{size.ws_row, size.ws_col};
  if (now == size_) return;
  size_ = now;
  resizeterm(now.first, now.second);
  clearok(curscr, TRUE);
  draw();
}

std::vector<Entry> Screen::order() const { return port_.shown(commands_.window).order; }

std::optional<Entry> Screen::selected() const {
  auto rows = order();
  auto selection = port_.selection();
  auto found = std::ranges::find(rows, selection, [](const Entry& e) { return std::optional(e.id()); });
  if (found == rows.end()) return std::nullopt;
  return *found;
}

void Screen::answerSelected(std::int64_t key) {
  auto entry = selected();
  if (!entry) return message(L("No row is selected."));
  // An answer moved the selection on by itself: a digit meant for the row
  // just answered must not answer this one, so the first only picks it.
  if (std::exchange(movedOnTo_, std::nullopt) == entry->id()) {
    port_.select(*entry);
    return message(L("The selection moved on to %@: press %lld again to answer it.", {shownName(*entry), key}));
  }
  if (port_.wantsWords(*entry, key)) {
    prompt_ = Prompt{L("Words for choice %lld of %@: ", {key, shownName(*entry)}), "", std::pair{entry->id(), key}};
    return;
  }
  auto why = commands_.window.panel ? port_.answerSelected(key) : port_.answer(*entry, key, std::nullopt);
  if (why) return message(*why);
  if (!commands_.window.panel && port_.selection() != entry->id()) movedOnTo_ = port_.selection();
}

void Screen::openCommandLine() { prompt_ = Prompt{":", "", std::nullopt}; }

// Quitting asks first when it would leave agents running: the command's own question.
void Screen::quit() {
  if (commands_.run("q") == Commands::Next::quit && quit_) quit_();
}

void Screen::promptKey(int code, bool function) {
  auto& prompt = *prompt_;
  if (!function && code == 27) {
    prompt_.reset();
  } else if ((!function && (code == '\r' || code == '\n')) || (function && code == KEY_ENTER)) {
    auto done = std::move(prompt);
    prompt_.reset();
    if (!done.answering) {
      // What the command shows takes the listing's place.
      overlay_.clear();
      if (commands_.run(done.typed) == Commands::Next::quit && quit_) quit_();
      return;
    }
    auto rows = port_.rows();
    auto entry = std::ranges::find(rows, done.answering->first, &Entry::id);
    if (entry == rows.end()) return message(L("That agent isn't listed any more."));
    if (done.typed.empty()) return message(L("No words given: nothing was held."));
    if (auto why = port_.answer(*entry, done.answering->second, done.typed)) message(*why);
  } else if (!function && code == '\t' && !prompt.answering) {
    complete(prompt.typed);
  } else if ((function && code == KEY_BACKSPACE) || (!function && (code == 127 || code == 8))) {
    // One character back: drop the UTF-8 continuation bytes with it.
    while (!prompt.typed.empty() && (static_cast<unsigned char>(prompt.typed.back()) & 0xC0) == 0x80)
      prompt.typed.pop_back();
    if (!prompt.typed.empty()) prompt.typed.pop_back();
  } else if (!function && code >= 32) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
    if (n != static_cast<std::size_t>(-1)) prompt.typed.append(bytes, n);
  }
}

void Screen::complete(std::string& typed) {
  auto found = commands_.completions(typed);
  if (found.empty()) return message(L("Nothing to complete: ? lists the commands."));
  // The longest start every candidate shares, then a space once only one is left.
  std::string common = found.front();
  for (const auto& name : found) common.resize(std::ranges::mismatch(common, name).in1 - common.begin());
  const auto lastSpace = typed.find_last_of(' ');
  typed.resize(lastSpace == std::string::npos ? 0 : lastSpace + 1);
  typed += common;
  if (found.size() == 1) return typed.push_back(' ');
  std::string listed;
  for (const auto& name : found) listed += (listed.empty() ? "" : "  ") + name;
  message(listed);
}

bool Screen::agentPageKey(int code, bool function) {
  if (function && code != KEY_ENTER) return false;
  const std::string target = pageOf_->target;  // a copy: the page goes below
  if (code == 'T' || code == 't') {
    commands_.run((pageOf_->terminal ? "agent " : "screen ") + target);
    return true;
  }
  if (code == '\r' || code == '\n' || code == KEY_ENTER) {
    overlay_.clear();
    pageOf_.reset();
    prompt_ = Prompt{":", "type " + target + " ", std::nullopt};
    return true;
  }
  if (code >= '1' && code <= '9') {
    auto rows = port_.rows();
    auto entry = std::ranges::find(rows, target, &Entry::target);
    if (entry == rows.end()) return false;
    overlay_.clear();
    pageOf_.reset();
    port_.select(*entry);
    movedOnTo_.reset();  // picked by opening its page
    answerSelected(code - '0');
    return true;
  }
  return false;
}

bool Screen::scrollOverlay(int code, bool function) {
  const int page = std::max(1, overlayRoom_);
  int step = 0;
  if (function)
    step = code == KEY_UP ? -1 : code == KEY_DOWN ? 1 : code == KEY_PPAGE ? -page : code == KEY_NPAGE ? page : 0;
  else
    step = code == 'k' ? -1 : code == 'j' ? 1 : code == ' ' ? page : 0;
  if (step == 0 || overlayLast_ == 0) return false;
  overlayFirst_ = std::clamp(overlayFirst_ + step, 0, overlayLast_);
  return true;
}

void Screen::key(int code, bool function) {
  if (function && code == KEY_RESIZE) return resized();
  if (prompt_) return promptKey(code, function);
  if (message_) port_.dismissNotice(*message_);
  message_.reset();
  if (!overlay_.empty()) {
    if (pageOf_ && agentPageKey(code, function)) return;
    // A listing takes the keys that scroll it; `:` opens the command line
    // with the listing still in view, so its numbers can be read while typing;
    // q quits. Any other key only closes it: a digit meant for it must never
    // answer the row under it.
    if (scrollOverlay(code, function)) return;
    if (!function && code == ':') return openCommandLine();
    if (!function && code == 'q') return quit();
    overlay_.clear();
    pageOf_.reset();
    // The undo bar stays under a listing and names Esc: it keeps its word.
    if (!function && code == 27 && port_.anyHeld()) commands_.run("u");
    return;
  }
  // The pairing ask names y and n: they answer it before their usual meaning.
  if (!function && (code == 'y' || code == 'n') && commands_.pairingAsk()) {
    commands_.run(std::string(1, static_cast<char>(code)));
    return;
  }
  auto rows = order();
  // The panel moves along its own rows.
  auto move = [&](int step) { commands_.window.panel ? port_.movePanel(step) : port_.move(step, rows); };
  if (function) {
    switch (code) {
      case KEY_UP:
        return move(-1);
      case KEY_DOWN:
        return move(1);
      case KEY_PPAGE:
        return move(-5);
      case KEY_NPAGE:
        return move(5);
      case KEY_HOME:
        return move(-static_cast<int>(rows.size()));
      case KEY_END:
        return move(static_cast<int>(rows.size()));
      case KEY_BTAB:
        return commands_.nextTab(-1);
      case KEY_ENTER:
        return port_.enter();
      case KEY_F(1):
        overlay_.clear();
        for (auto& line : commandHelp()) overlay_.push_back({std::move(line)});
        overlayFirst_ = 0;
        return;
    }
    return message(L("The key %@ does nothing here: ? lists the keys.", {keyname(code)}));
  }
  if (code >= '1' && code <= '9') return answerSelected(code - '0');
  movedOnTo_.reset();  // any other key: the person looks at the rows again
  auto bound = std::ranges::find_if(bindings(), [&](const Binding& binding) {
    return !binding.command.empty() && code < 128 &&
           binding.codes.find(static_cast<char>(code)) != std::string_view::npos;
  });
  if (bound != bindings().end()) {
    if (commands_.run(std::string(bound->command)) == Commands::Next::quit && quit_) quit_();
    return;
  }
  switch (code) {
    case 'k':
      return move(-1);
    case 'j':
      return move(1);
    case '\r':
    case '\n':
      return port_.enter();
    case '\t':
      return commands_.nextTab(1);
    case 'f':
      return commands_.nextKind();
    case ':':
      return openCommandLine();
    case '?':
      overlay_.clear();
      overlay_.push_back({L("Keys")});
      for (const auto& binding : bindings()) overlay_.push_back({"  " + keyLine(binding)});
      overlay_.push_back({L("Commands after :")});
      for (const auto& line : commandHelp()) overlay_.push_back({"  " + line});
      overlay_.push_back({L(": takes a command, q quits, any other key closes this.")});
      overlayFirst_ = 0;
      return;
  }
  const std::string typed = code < 32 ? fmt::format("Ctrl+{}", static_cast<char>(code + 64))
                                      : std::string(1, static_cast<char>(code < 128 ? code : '?'));
  message(L("The key %@ does nothing here: ? lists the keys.", {typed}));
}

// The keys that act on what is shown: a listing's or an agent page's own
// over the inbox's.
std::string Screen::statusLine() const {
  if (overlay_.empty()) return L(kStatus);
  std::string out = pageOf_ ? " " + pageOf_->keys : L(" ↑↓ scroll  : command  q quit  any other key closes");
  if (port_.anyHeld()) out += L("  Esc undo");
  return out;
}

// The prompt and what is typed, or, once that is wider than the window,
// "…" and as much of the end as fits, with a column left for the cursor.
std::string Screen::promptShown(int width) const {
  std::string whole = prompt_->label + prompt_->typed;
  auto all = cells(whole);
  int used = 1;
  for (const auto& each : all) used += each.second;
  if (used <= width) return whole;
  std::wstring kept;
  used = 2;
  for (auto at = all.rbegin(); at != all.rend() && used + at->second <= width; ++at) {
    kept.insert(0, at->first);
    used += at->second;
  }
  std::string out = "…";
  char bytes[MB_LEN_MAX];
  for (wchar_t c : kept) {
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(bytes, c, &state);
    if (n != static_cast<std::size_t>(-1)) out.append(bytes, n);
  }
  return out;
}

// The listing over the rows; when it is longer than the room, its last row
// says where it is and how to scroll.
void Screen::drawOverlay(int top, int height, int width) {
  std::vector<std::pair<std::wstring, attr_t>> lines;
  for (const auto& line : overlay_)
    for (auto& piece : wrapped(line.text, width)) lines.emplace_back(std::move(piece), attributes(line));
  const int count = static_cast<int>(lines.size());
  const int room = count > height ? height - 1 : height;
  overlayRoom_ = room;
  overlayLast_ = count > height ? std::max(0, count - room) : 0;
  overlayFirst_ = std::clamp(overlayFirst_, 0, overlayLast_);
  for (int row = 0; row < room && overlayFirst_ + row < count; ++row) {
    const auto& [text, look] = lines[overlayFirst_ + row];
    attron(look);
    mvaddwstr(top + row, 0, text.c_str());
    attroff(look);
  }
  if (overlayLast_ == 0) return;
  put(top + room,
      L("lines %lld-%lld of %lld · ↑↓ scroll · : command · q quit · any other key closes",
        {overlayFirst_ + 1, std::min(count, overlayFirst_ + room), count}),
      width, A_DIM);
}

std::string Screen::emptyLine() const {
  if (lostPanes_) return L("No agents can be seen while your pane server is down.");
  if (commands_.window.panel || commands_.window.scope.tab != VornKit::InboxTab::cloud)
    return L("Nothing waiting. Agents started in your pane server show up here.");
  return port_.usedCloud() ? L("No agent runs on the cloud machine now.")
                           : L("Nothing runs on the cloud machine yet: cloud setup makes one.");
}

void Screen::drawBody(int top, int height, int width) {
  if (height <= 0) return;
  if (!overlay_.empty()) return drawOverlay(top, height, width);
  auto shown = port_.shown(commands_.window);
  auto blocks = listing(port_, commands_.window, shown, kKeys);
  struct Drawn {
    std::wstring text;
    attr_t look;
  };
  std::vector<Drawn> lines;
  std::vector<int> starts;  // where each block's lines start
  int from = -1, to = -1;   // the selected row's lines
  // The panel lights a row up only once the person chose it; ▶ marks where a digit answers.
  auto chosenRow = port_.chosen();
  const auto selection = !commands_.window.panel ? port_.selection()
                         : chosenRow             ? std::optional(chosenRow->id())
                                                 : std::nullopt;
  for (const auto& block : blocks) {
    const bool chosen = block.entry && block.entry == selection;
    starts.push_back(static_cast<int>(lines.size()));
    if (chosen) from = static_cast<int>(lines.size());
    for (std::size_t i = 0; i < block.lines.size(); ++i)
      for (const auto& piece : wrapped(block.lines[i].text, width))
        lines.push_back({piece, attributes(block.lines[i].look) | (chosen && i == 0 ? A_REVERSE : A_NORMAL)});
    if (chosen) to = static_cast<int>(lines.size());
  }
  if (lines.empty()) {
    mvaddwstr(top, 0, cut(emptyLine(), width).c_str());
    return;
  }
  // Keep the selected row in view, with the label above it when it fits.
  if (from >= 0) {
    if (from < first_ || to - from > height)
      first_ = from;
    else if (to > first_ + height)
      first_ = to - height;
    if (first_ == from && from > 0 && to - from < height) --first_;
  }
  first_ = std::clamp(first_, 0, std::max(0, static_cast<int>(lines.size()) - height));
  // The rows never start halfway through a block: another agent's choices
  // at the top, without its name, would read as the selected one's. The
  // block starting there instead keeps the selected row in view.
  if (auto next = std::ranges::lower_bound(starts, first_);
      next != starts.end() && *next != first_ && (from < 0 || *next <= from))
    first_ = *next;
  for (int row = 0; row < height && first_ + row < static_cast<int>(lines.size()); ++row) {
    const auto& line = lines[first_ + row];
    attron(line.look);
    mvaddwstr(top + row, 0, line.text.c_str());
    attroff(line.look);
  }
}

void Screen::draw() {
  if (!open_) return;
  erase();
  const int height = LINES, width = COLS;
  if (height < kLeast.first || width < kLeast.second) {
    put(0, L("Too small (%lld×%lld)", {kLeast.second, kLeast.first}), width);
    curs_set(0);
    refresh();
    return;
  }
  int row = 0;
  put(row++, " Vorn · " + port_.summary() + (port_.connected() ? "" : L(" · not connected to its service")), width,
      A_REVERSE | A_BOLD, true);
  // The header's second line: what is wrong first, else the island and the newest reminder.
  std::vector<std::pair<std::string, attr_t>> header;
  if (lostPanes_) header.push_back({*lostPanes_, attributes(Look::risky)});
  if (auto ask = commands_.pairingAsk()) header.push_back({*ask, attributes(Look::check)});
  if (auto banner = bannerLine(port_)) header.push_back({*banner, attributes(Look::check)});
  if (notice_) header.push_back({*notice_, A_BOLD});
  header.push_back({island_, A_NORMAL});
  if (!reminder_.empty()) header.push_back({reminder_, attributes(Look::quiet)});
  // A low window keeps its rows for the inbox.
  const std::size_t room = height >= 20 ? 3 : height >= 12 ? 2 : height >= 8 ? 1 : 0;
  for (std::size_t i = 0; i < header.size() && i < room && row < height; ++i)
    put(row++, header[i].first, width, header[i].second);
  if (height >= 8) put(row++, tabsLine(port_, commands_.window), width, A_BOLD);
  // A message takes the rows it needs, up to half of those left: a pairing
  // code is read whole.
  std::vector<std::wstring> said;
  attr_t look = A_BOLD;
  // The command line keeps the row above the keys; a message (Tab's
  // candidates) stands above it while it is open.
  const int promptRows = prompt_ ? 1 : 0;
  if (message_) {
    said = wrapped(*message_, width, false);
    said.resize(std::min<std::size_t>(said.size(), std::max(1, (height - 1 - promptRows - row) / 2)));
  } else if (auto bar = port_.undoBar(); bar && !prompt_) {
    said = {cut(*bar, width)};
    look = attributes(Look::held);
  }
  const int bottom =
      std::max(row, height - 1 - std::max(1, static_cast<int>(said.size()) + (said.empty() ? 0 : promptRows)));
  drawBody(row, bottom - row, width);
  if (prompt_ && height - 2 >= row) put(height - 2, promptShown(width), width, A_BOLD);
  for (std::size_t i = 0; i < said.size() && bottom + static_cast<int>(i) < height - 1 - promptRows; ++i) {
    attron(look);
    mvaddwstr(bottom + static_cast<int>(i), 0, said[i].c_str());
    attroff(look);
  }
  if (height - 1 >= row) put(height - 1, statusLine(), width, A_REVERSE, true);
  if (prompt_) {
    curs_set(1);
    move(height - 2, std::min(width - 1, static_cast<int>(cut(promptShown(width), width).size())));
  } else {
    curs_set(0);
  }
  refresh();
}

}  // namespace VornApp
