// vorn-app: the app executable's stand-in, in a terminal. It creates the
// app model with its poll interval, undo window and notice time, starts the
// service through the supervisor, shows the inbox whenever it changes (by
// tab, kind and section, with why each agent asks), prints each
// notification and reminder it posts, the notch island's state and line and
// the sound it would play, and lets the person answer by row and key or by a
// typed "say …" line taken as heard, practise on a made-up question, undo,
// start, follow, commit and undo tasks, and quit.
//
//   vorn-app [--poll SECONDS] [--undo SECONDS] [--notice SECONDS]
#include "app_model/app_model.h"
#include "app_model/core_locator.h"
#include "attention/desktop_notifier.h"
#include "inbox/island.h"
#include "tasks.h"
#include "voice.h"
#include "inbox/why_asking.h"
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

// Prints each notification, then hands it to the desktop.
class PrintedNotifications final : public VornKit::Notifying {
 public:
  explicit PrintedNotifications(const VornShared::Environment& environment)
      : desktop_(environment, VornKit::spawnLauncher(), [](const std::string&) {}) {}

  void apply(const std::vector<VornKit::NoticeStep>& steps) override {
    for (const auto& step : steps)
      if (const auto* notice = std::get_if<VornKit::Notice>(&step.step))
        print(notice->title, notice->body, notice->choices);
    desktop_.apply(steps);
  }
  bool notifies() const override { return true; }
  void tell(const std::string& title, const std::string& body, const std::string& id,
            const std::optional<std::string>& agent) override {
    print(title, body, {});
    desktop_.tell(title, body, id, agent);
  }
  void remind(const std::string& title, const std::string& body, const std::string& id,
              const std::optional<std::string>& task) override {
    print(title, body, {});
    desktop_.remind(title, body, id, task);
  }

 private:
  static void print(const std::string& title, const std::string& body,
                    const std::vector<VornKit::Notice::Choice>& choices) {
    std::string actions;
    for (const auto& choice : choices) actions += "  [" + choice.title + "]";
    fmt::print("{}", utf8::without_controls(fmt::format("🔔 {}: {}{}\n", title, body, actions)));
  }

  VornKit::DesktopNotifier desktop_;
};

std::string stateWord(VornShared::AgentState state) { return std::string(VornShared::rawValue(state)); }

// What the window shows now: its scope and whether the quiet agents show.
struct Window {
  VornKit::InboxScope scope;
  bool showingQuiet = false;
};

std::string tabs(const AppModel& model, const Window& window) {
  auto rows = model.inboxModel().rows();
  std::string out = "   ";
  for (auto tab : VornKit::inboxTabs)
    out +=
        fmt::format("{}{} {} ({}){}  ", tab == window.scope.tab ? "[" : " ", VornKit::number(tab), VornKit::title(tab),
                    VornKit::InboxLayout::count(rows, tab), tab == window.scope.tab ? "]" : " ");
  auto kinds = VornKit::InboxLayout::kinds(rows, window.scope.tab);
  if (VornKit::InboxLayout::showsFilter(kinds)) {
    out += "  kinds:";
    for (const auto& kind : kinds)
      out += fmt::format(" {}{} {}", kind.name == window.scope.kind ? "*" : "", kind.name, kind.count);
  }
  return out + "\n";
}

std::string row(const AppModel& model, const Entry& entry, std::size_t number) {
  std::string out =
      fmt::format("{:3}. {} ({}) {}", number, VornKit::name(entry), VornKit::InboxScope::kindName(entry.kind),
                  entry.needsYou ? "needs you" : stateWord(entry.reported));
  if (entry.question) {
    out += ": " + entry.question->headline();
    if (entry.question->command) out += fmt::format("  [{}]", *entry.question->command);
    auto why =
        VornKit::WhyAsking::sentence(entry, std::chrono::system_clock::now(), VornKit::Calendar::current(), true);
    if (why) out += "\n      " + why->text;
    out += "\n      ";
    for (const auto& choice : entry.question->choices)
      out += fmt::format("{} {}{}   ", choice.key, choice.label,
                         choice.kind == VornShared::ChoiceKind::typed ? " (type)" : "");
  } else if (VornKit::waitsForReply(entry)) {
    out += "\n      " + VornKit::ReplyWords::line(*entry.waitingReply);
  }
  if (auto held = model.inboxModel().heldAnswer(entry)) out += "\n      held: " + held->line();
  if (auto refusal = model.inboxModel().refusals.get().find(entry.id());
      refusal != model.inboxModel().refusals.get().end())
    out += "\n      " + refusal->second.message;
  return out + "\n";
}

// The inbox as text, as the window lays it out; polls that change nothing
// shown print nothing. Row numbers follow the window's order.
std::string drawn(const AppModel& model, const Window& window) {
  std::string out =
      fmt::format("\n── Vorn: {}{}\n", model.inboxModel().summary(), model.connected.get() ? "" : " (not connected)");
  if (auto banner = model.banner())
    out += fmt::format("   {}{}\n", banner->message,
                       banner->action ? " [b: " + VornKit::title(*banner->action) + "]" : "");
  out += tabs(model, window);
  auto shown = model.inboxModel().inboxShown(window.scope, window.showingQuiet, std::chrono::system_clock::now());
  std::size_t number = 0;
  if (!shown.conducted.empty()) out += "   Conductor\n";
  for (const auto& entry : shown.conducted) out += row(model, entry, ++number);
  for (const auto& section : shown.sections) {
    out += "   " + VornKit::InboxLayout::label(section) + "\n";
    for (const auto& entry : section.entries) out += row(model, entry, ++number);
    if (section.quiet.empty()) continue;
    if (window.showingQuiet)
      for (const auto& entry : section.quiet) out += row(model, entry, ++number);
    else
      out +=
          "      " + VornKit::InboxLayout::quietLine(static_cast<long long>(section.quiet.size())) + " (i to show)\n";
  }
  if (auto bar = model.inboxModel().undoBar()) out += "   " + *bar + "\n";
  // Names and texts come from the agents' screens: print no codes of theirs.
  return utf8::without_controls(out) + "> ";
}

// What the notch island would show and play after a poll: its state and
// line, and the one sound the gate lets through for what arrived.
struct Attention {
  VornKit::SoundGate gate{VornKit::SoundMode::all, false};
  VornKit::QuestionWatch questions;
  VornKit::FinishedWatch finished;

  std::string after(const AppModel& model) {
    auto rows = model.inboxModel().rows();
    auto now = std::chrono::system_clock::now();
    auto notices = finished.notices(rows, model.tasksModel().tasks.get());
    std::optional<VornKit::FinishedNotice> notice;
    if (!notices.empty()) notice = notices.front();
    std::vector<VornKit::VornSound> due;
    if (questions.arrived(rows)) due.push_back(VornKit::VornSound::needsYou);
    if (notice) due.push_back(VornKit::VornSound::done);
    auto hours = VornKit::QuietHours::chosen(VornShared::UserDefaults::standard());
    auto sound = gate.choose(due, now, {.quiet = hours.now(now, VornKit::Calendar::current())});
    auto state = VornKit::Island::state(model, {}, notice, false, std::nullopt);
    std::string out =
        fmt::format("   island: {} · {}\n", word(state), VornKit::Island::lipLine(rows, std::nullopt, now));
    if (notice) out += "   " + notice->line() + "\n";
    if (sound) out += fmt::format("   ♪ {}\n", VornKit::rawValue(*sound));
    return out;
  }

  static std::string word(const VornKit::IslandState& state) {
    using S = VornKit::IslandState;
    if (const auto* needs = std::get_if<S::NeedsYou>(&state.shown))
      return fmt::format("{} needs you ({})", needs->name, needs->count);
    if (const auto* waits = std::get_if<S::WaitingReply>(&state.shown))
      return fmt::format("{} waits for a reply ({})", waits->name, waits->count);
    if (const auto* done = std::get_if<S::Finished>(&state.shown)) return done->name + " finished";
    const char* plain[] = {"idle", "sending", "inbox", "lip", "listening", "away"};
    if (const auto* other = std::get_if<S::Plain>(&state.shown)) return plain[static_cast<int>(*other)];
    return "open";
  }
};

constexpr const char* kHelp =
    "  <row> <key>         answer a row with a choice's key (held for the undo window)\n"
    "  <row> <key> <text>  answer a typed choice\n"
    "  say <words>         as if said while holding the voice key (\"say go\" confirms)\n"
    "  p                   practise on a made-up question\n"
    "  t <1-3>             show the tab with that number\n"
    "  k [kind]            show only that kind of agent (again, or none: every kind)\n"
    "  i                   show or fold the agents idle for over an hour\n"
    "  u                   undo the newest held answer\n"
    "  n                   send the held answers now\n"
    "  b                   the banner's action\n"
    "  q                   send what is held and quit\n";

// One line the person typed; false to quit.
bool handle(AppModel& model, Window& window, VornApp::Voice& voice, const std::string& line) {
  std::istringstream words(line);
  std::string first;
  if (!(words >> first)) return true;
  if (first == "q") return false;
  if (VornApp::taskCommand(model, first, words)) return true;
  if (first == "u") {
    if (!model.inboxModel().undo()) std::puts("Nothing to undo.");
  } else if (first == "say") {
    std::string said;
    std::getline(words >> std::ws, said);
    voice.say(model, said);
  } else if (first == "p") {
    model.inboxModel().startPractice();
  } else if (first == "n") {
    model.inboxModel().sendHeldNow();
  } else if (first == "t") {
    std::size_t number = 0;
    if (words >> number && number >= 1 && number <= VornKit::inboxTabs.size())
      window.scope = window.scope.picking(VornKit::inboxTabs[number - 1], model.inboxModel().rows());
  } else if (first == "k") {
    std::string kind;
    std::getline(words >> std::ws, kind);
    window.scope = window.scope.filtering(kind.empty() ? std::nullopt : std::optional(kind));
  } else if (first == "i") {
    window.showingQuiet = !window.showingQuiet;
  } else if (first == "b") {
    if (auto banner = model.banner(); banner && banner->action) model.perform(*banner->action);
  } else if (std::size_t row = 0, key = 0; std::istringstream(first) >> row && words >> key) {
    auto rows =
        model.inboxModel().inboxShown(window.scope, window.showingQuiet, std::chrono::system_clock::now()).order;
    std::string text;
    std::getline(words >> std::ws, text);
    if (row == 0 || row > rows.size())
      std::puts("No such row.");
    else
      model.inboxModel().answer(rows[row - 1], static_cast<std::int64_t>(key),
                                text.empty() ? std::nullopt : std::optional(text), std::nullopt);
  } else {
    std::fputs(kHelp, stdout);
    std::fputs(VornApp::kTaskHelp, stdout);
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
  auto sink = std::make_shared<PrintedNotifications>(environment);
  model->attentionModel().notifier.set(sink);
  model->announce.set([](const std::string& text) { fmt::print("» {}\n", text); });

  auto last = std::make_shared<std::string>();
  auto window = std::make_shared<Window>();
  auto voice = std::make_shared<VornApp::Voice>(VornKit::VoiceKey::chosen(VornShared::UserDefaults::standard()));
  auto redraw = [model, last, window] {
    auto now = drawn(*model, *window);
    if (now == *last) return;
    *last = now;
    std::fputs(now.c_str(), stdout);
    std::fflush(stdout);
  };
  std::vector<VornShared::Subscription> watching;
  watching.push_back(model->inbox.observe([redraw](const auto&) { redraw(); }));
  auto attention = std::make_shared<Attention>();
  watching.push_back(model->inbox.observe(
      [model, attention](const auto&) { fmt::print("{}", utf8::without_controls(attention->after(*model))); }));
  watching.push_back(model->inboxModel().held.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->inboxModel().refusals.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->core.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->connected.observe([redraw](const auto&) { redraw(); }));
  watching.push_back(model->tasksModel().tasks.observe([model](const auto&) {
    std::fputs(VornApp::taskLines(*model).c_str(), stdout);
    std::fflush(stdout);
  }));

  fmt::print("Vorn's service logs to {}. Type ? for help.\n", log.string());
  model->start();
  std::thread([&main, model, window, voice, redraw] {
    std::string line;
    while (std::getline(std::cin, line))
      main.post([&main, model, window, voice, redraw, line] {
        if (!handle(*model, *window, *voice, line)) return main.stop();
        redraw();
      });
    main.post([&main] { main.stop(); });
  }).detach();
  main.run();

  model->inboxModel().sendHeldNow();
  std::fflush(stdout);
  // Background threads may still run: end without static destructors under them.
  _exit(0);
}
