// vorn-app: the app executable's stand-in, in a terminal. It creates the
// app model with its poll interval, undo window and notice time, starts the
// service through the supervisor, shows the inbox whenever it changes, and
// lets the person answer by row and key, undo, and quit.
//
//   vorn-app [--poll SECONDS] [--undo SECONDS] [--notice SECONDS]
#include "app_model.h"
#include "core_locator.h"
#include "words/localized.h"
#include "common/utf8.h"

#include <fmt/format.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using VornKit::AppModel;
using VornShared::Entry;

struct Options {
  double poll = 1.0;
  double undo = 5.0;
  double notice = 4.0;
};

std::optional<Options> options(int argc, char** argv) {
  Options chosen;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    double* value = flag == "--poll"     ? &chosen.poll
                    : flag == "--undo"   ? &chosen.undo
                    : flag == "--notice" ? &chosen.notice
                                         : nullptr;
    if (value == nullptr || i + 1 == argc) return std::nullopt;
    std::string_view text = argv[++i];
    auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (failed != std::errc() || end != text.data() + text.size() || *value <= 0) return std::nullopt;
  }
  return chosen;
}

// The service posts its own notifications: this terminal has none to show.
class NoNotifications final : public VornKit::Notifying {
 public:
  bool notifies() const override { return false; }
};

std::string stateWord(VornShared::AgentState state) { return std::string(VornShared::rawValue(state)); }

// The inbox as text; polls that change nothing shown print nothing.
std::string drawn(const AppModel& model) {
  std::string out = fmt::format("\n── Vorn: {}{}\n", model.summary(), model.connected.get() ? "" : " (not connected)");
  if (auto banner = model.banner())
    out += fmt::format("   {}{}\n", banner->message,
                       banner->action ? " [b: " + VornKit::title(*banner->action) + "]" : "");
  auto rows = model.rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Entry& entry = rows[i];
    out += fmt::format("{:3}. {} ({}) {}", i + 1, VornKit::name(entry), entry.kind,
                       entry.needsYou ? "needs you" : stateWord(entry.reported));
    if (entry.question) {
      out += ": " + entry.question->headline();
      if (entry.question->command) out += fmt::format("  [{}]", *entry.question->command);
      out += "\n      ";
      for (const auto& choice : entry.question->choices)
        out += fmt::format("{} {}{}   ", choice.key, choice.label,
                           choice.kind == VornShared::ChoiceKind::typed ? " (type)" : "");
    }
    if (auto held = model.heldAnswer(entry)) out += "\n      held: " + held->line();
    if (auto refusal = model.refusals.get().find(entry.id()); refusal != model.refusals.get().end())
      out += "\n      " + refusal->second.message;
    out += "\n";
  }
  if (auto bar = model.undoBar()) out += "   " + *bar + "\n";
  // Names and texts come from the agents' screens: print no codes of theirs.
  return utf8::without_controls(out) + "> ";
}

constexpr const char* kHelp =
    "  <row> <key>         answer a row with a choice's key (held for the undo window)\n"
    "  <row> <key> <text>  answer a typed choice\n"
    "  u                   undo the newest held answer\n"
    "  n                   send the held answers now\n"
    "  b                   the banner's action\n"
    "  q                   send what is held and quit\n";

// One line the person typed; false to quit.
bool handle(AppModel& model, const std::string& line) {
  std::istringstream words(line);
  std::string first;
  if (!(words >> first)) return true;
  if (first == "q") return false;
  if (first == "u") {
    if (!model.undo()) std::puts("Nothing to undo.");
  } else if (first == "n") {
    model.sendHeldNow();
  } else if (first == "b") {
    if (auto banner = model.banner(); banner && banner->action) model.perform(*banner->action);
  } else if (std::size_t row = 0, key = 0; std::istringstream(first) >> row && words >> key) {
    auto rows = model.rows();
    std::string text;
    std::getline(words >> std::ws, text);
    if (row == 0 || row > rows.size())
      std::puts("No such row.");
    else
      model.answer(rows[row - 1], static_cast<std::int64_t>(key), text.empty() ? std::nullopt : std::optional(text),
                   std::nullopt);
  } else {
    std::fputs(kHelp, stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto chosen = options(argc, argv);
  if (!chosen) {
    std::fputs("Usage: vorn-app [--poll SECONDS] [--undo SECONDS] [--notice SECONDS]\n", stderr);
    return 2;
  }
  auto environment = VornShared::processEnvironment();
  auto socket = VornShared::defaultSocketPath(environment);
  if (!socket) {
    fmt::print(stderr, "vorn-app: no folder for the service's socket: {}\n", socket.error());
    return 1;
  }

  VornShared::MainQueue main;
  VornShared::Background background(4);
  auto client = std::make_shared<VornShared::CoreClient>(*socket, 10.0);
  auto log = VornKit::CoreLocator::logFile(environment);
  auto supervisor =
      std::make_shared<VornKit::CoreSupervisor>(VornKit::CoreLocator::executable(*VornShared::Bundle::main()), client,
                                                VornKit::CoreSupervisor::Timing::standard(), std::nullopt, log);
  auto model = std::make_shared<AppModel>(client, supervisor, chosen->poll, VornKit::seconds(chosen->undo),
                                          VornKit::seconds(chosen->notice),
                                          AppModel::Surroundings{main, background, VornKit::systemClock()});
  auto sink = std::make_shared<NoNotifications>();
  model->notifier.set(sink);
  model->announce.set([](const std::string& text) { fmt::print("» {}\n", text); });

  auto last = std::make_shared<std::string>();
  auto redraw = [model, last] {
    auto now = drawn(*model);
    if (now == *last) return;
    *last = now;
    std::fputs(now.c_str(), stdout);
    std::fflush(stdout);
  };
  std::vector<VornShared::Subscription> watching;
  watching.push_back(model->inbox.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->held.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->refusals.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->core.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->connected.observe([redraw](const auto&) { redraw(); }));

  fmt::print("Vorn's service logs to {}. Type ? for help.\n", log.string());
  model->start();
  std::thread([&main, model] {
    std::string line;
    while (std::getline(std::cin, line))
      main.post([&main, model, line] {
        if (!handle(*model, line)) main.stop();
      });
    main.post([&main] { main.stop(); });
  }).detach();
  main.run();

  model->sendHeldNow();
  std::fflush(stdout);
  // Background threads may still run: end without static destructors under them.
  _exit(0);
}
