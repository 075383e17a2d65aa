/*
 * Plays a script on the terminal as a single-threaded loop: one step is current, and entering a
 * step draws it, starts its timers and reports its state. The loop waits in poll for typed bytes,
 * a deadline or a signal. Bytes become tokens, which are recorded and then edit the prompt, move
 * the selection or advance the script. Signal handlers only set flags, so drawing and cleanup stay
 * in the loop.
 */
#include "agent.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <utility>

#include "input.h"
#include "report.h"
#include "screens.h"

namespace fixture {
namespace {

using Clock = std::chrono::steady_clock;

// Written by the signal handler and read by the loop, hence the volatile sig_atomic_t type.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t ended = 0;

class Agent {
 public:
  // If the record file can't be opened, record_fd_ stays -1 and record() does nothing, while the
  // agent still runs. Appending keeps the lines of earlier runs.
  explicit Agent(const Options& options) : o_(options) {
    if (o_.record_path) record_fd_ = open(o_.record_path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  ~Agent() {
    if (record_fd_ >= 0) close(record_fd_);
  }

  int run();

 private:
  const Step& step() const { return o_.script.steps[at_]; }
  void record(const std::string& line);
  void enter(size_t at);
  void advance();
  void draw();
  void on_token(const Token& token);
  void on_pasted_enter();
  int cols() const;

  // Held by reference, so the options must outlive the agent.
  const Options& o_;
  int record_fd_ = -1;
  size_t at_ = 0;
  std::string input_;
  std::string last_prompt_;
  int selected_ = 0;
  int frame_ = 0;
  // Consulted only while the current step ends by time.
  Clock::time_point step_end_;
  Clock::time_point next_frame_;
  bool exit_ = false;
};

void Agent::record(const std::string& line) {
  if (record_fd_ < 0) return;
  std::string text = line + "\n";
  (void)!write(record_fd_, text.data(), text.size());
}

// Asked anew for each draw, so a resize needs nothing but a redraw. Falls back to 120 columns when
// output is no terminal or reports zero width.
int Agent::cols() const {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 120;
}

void Agent::draw() {
  View view{o_.kind, &step(), input_, last_prompt_, selected_, frame_, cols()};
  std::string out = "\x1b[H\x1b[2J";
  if (!step().title.empty()) out += "\x1b]0;" + step().title + "\x07";
  bool first = true;
  // Lines are joined, not ended, by a break, so the last one can't scroll the screen. The carriage
  // return is needed because raw mode no longer adds it.
  for (const auto& line : fixture::draw(view)) {
    out += (first ? "" : "\r\n") + fit(line, view.cols);
    first = false;
  }
  (void)!write(STDOUT_FILENO, out.data(), out.size());
}

void Agent::enter(size_t at) {
  // Must come first: step() reads at_, and everything below belongs to the new step.
  at_ = at;
  selected_ = step().ask.selected;
  frame_ = 0;
  auto now = Clock::now();
  step_end_ = now + std::chrono::milliseconds(step().ms);
  next_frame_ = now + std::chrono::milliseconds(step().every_ms);
  // Draw first: whoever hears the report reads the screen next.
  draw();
  // The wait for the server's answer counts towards the step's time, since the deadline was set
  // above.
  if (o_.report) report_state(o_.source, o_.kind, reported_state(step()));
  if (step().until == Until::Exit) exit_ = true;
}

// Past the end, a looping script restarts and any other enters its last step again. With three
// steps and at_ 2, next is 3, which becomes 0 or 2; either way timers and selection are reset and
// the state is reported again.
void Agent::advance() {
  size_t next = at_ + 1;
  if (next >= o_.script.steps.size()) next = o_.script.loop ? 0 : at_;
  enter(next);
}

// The Enter went into the text as a line break: nothing is sent, and a
// later Enter of its own sends the text.
void Agent::on_pasted_enter() { record("pasted enter"); }

void Agent::on_token(const Token& token) {
  record(record_line(token));
  const Step& s = step();
  const std::string& key = token.value;
  // Checked before the switch, so the interrupt ends a working step whatever that step waits for.
  if (!token.is_text && key == "ctrl+c" && s.screen == "working") {
    advance();
    return;
  }
  switch (s.until) {
    case Until::Prompt:
      if (token.is_text || key.size() == 1 || key == "space") {
        input_ += key == "space" ? " " : key;
      } else if (key == "backspace" && !input_.empty()) {
        do input_.pop_back();
        while (!input_.empty() && (input_.back() & 0xC0) == 0x80);
      } else if (key == "enter" && !input_.empty()) {
        last_prompt_ = std::exchange(input_, {});
        if (last_prompt_ == "/exit") {
          exit_ = true;
          return;
        }
        advance();
        return;
      }
      draw();
      return;
    case Until::Answer: {
      int count = static_cast<int>(s.ask.choices.size());
      // Stays -1 until a choice is made. With two choices, "2" gives 1 and is recorded as "chose
      // 2", while "3" fails the range check and only redraws. Escape takes the last choice.
      int chosen = -1;
      if (!token.is_text && key.size() == 1 && key[0] >= '1' && key[0] <= '9' && key[0] - '1' < count)
        chosen = key[0] - '1';
      else if (key == "enter")
        chosen = selected_;
      else if (key == "escape")
        chosen = count - 1;
      else if (key == "up" || key == "left")
        selected_ = std::max(0, selected_ - 1);
      else if (key == "down" || key == "right" || key == "tab")
        selected_ = std::min(count - 1, selected_ + 1);
      if (chosen >= 0) {
        record(fmt::format("chose {}", chosen + 1));
        advance();
      } else {
        draw();
      }
      return;
    }
    case Until::Key:
      advance();
      return;
    // Other steps ignore keys, though the token has already been recorded.
    default:
      return;
  }
}

int Agent::run() {
  termios saved{};
  bool is_tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (is_tty) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  if (!o_.other_args.empty()) {
    std::string line = "args";
    for (const auto& arg : o_.other_args) line += " " + arg;
    record(line);
  }
  enter(0);
  while (!exit_ && !ended) {
    auto now = Clock::now();
    auto wake = next_frame_;
    // A timed step may end before its next frame is due, so the earlier of the two sets the
    // timeout.
    if (step().until == Until::Time) wake = std::min(wake, step_end_);
    int timeout = static_cast<int>(
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&pfd, 1, timeout);
    // A signal interrupts poll, which then returns -1, so the new size is drawn without waiting
    // for the timeout.
    if (resized) {
      resized = 0;
      draw();
    }
    if (ready > 0) {
      char buffer[4096];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;  // the terminal is gone
      // Starts afresh with each read. "hello" and Enter in one read give a pasted Enter; an Enter
      // read alone goes to on_token. A single character is a key, not text, so it doesn't set
      // this.
      bool typed = false;
      for (const Token& token : decode(std::string_view(buffer, static_cast<size_t>(n)))) {
        typed = typed || token.is_text;
        if (o_.enter_in_paste && typed && !token.is_text && token.value == "enter") {
          on_pasted_enter();
          continue;
        }
        on_token(token);
        // Tokens left over from this read are dropped once the agent is to exit.
        if (exit_) break;
      }
      continue;
    }
    now = Clock::now();
    // The step's end goes before its frame, as advance() sets both deadlines anew.
    if (step().until == Until::Time && now >= step_end_) {
      advance();
    } else if (now >= next_frame_) {
      next_frame_ = now + std::chrono::milliseconds(step().every_ms);
      // Only the working screen is animated; on others the frame deadline just moves on.
      if (step().screen == "working") {
        ++frame_;
        draw();
      }
    }
  }
  // Reached after SIGTERM and SIGHUP too, because their handler only sets a flag, so the shell
  // gets its terminal mode back.
  if (is_tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  (void)!write(STDOUT_FILENO, "\x1b[H\x1b[2J", 7);
  return 0;
}

}  // namespace

int run(const Options& options) {
  struct sigaction action {};
  action.sa_handler = [](int signo) {
    if (signo == SIGWINCH)
      resized = 1;
    else
      ended = 1;
  };
  // The handlers are in place before the first step is drawn.
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  Agent agent(options);
  return agent.run();
}

}  // namespace fixture
