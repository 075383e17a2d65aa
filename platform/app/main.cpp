// vorn-app: the app executable's stand-in, in a terminal. It creates the
// app model with its poll interval, undo window and notice time, starts the
// service through the supervisor and shows the inbox full screen (or, with
// --lines or without a terminal, as printed lines), with the island line,
// reminders and notices; the person answers, undoes, talks as if by voice,
// practises, follows tasks and quits. Quitting ends what the app started.
#include "agents.h"
#include "attention.h"
#include "away.h"
#include "base/utf8/utf8.h"
#include "cloud.h"
#include "commands.h"
#include "lines.h"
#include "phone.h"
#include "port.h"
#include "say.h"
#include "screen.h"
#include "talk.h"
#include "tasks.h"
#include "voice.h"
#include "vornkit/attention/desktop_notifier.h"
#include "vornkit/cloud_kit/fake_cloud.h"
#include "vornkit/core_link/core_locator.h"
#include "vornshared/client/core_client.h"
#include "vornshared/relay/relay_secrets.h"
#include "vornshared/room/core_phone_answering.h"
#include "vornshared/words/localized.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set by SIGUSR1, the stand-in of the system telling that the machine woke.
std::atomic<bool> wakeTold{false};

using VornKit::AppModel;
using VornShared::L;

constexpr const char* kUsage =
    "Usage: vorn-app [--lines] [--poll SECONDS] [--undo SECONDS] [--notice SECONDS] [--fake-cloud]\n"
    "Vorn's inbox in a terminal: the questions your agents ask, their risk, and your answers.\n"
    "It starts Vorn's service and watches your pane server (panex).\n"
    "\n"
    "  --lines           print the inbox as lines and read one command per line (for scripts)\n"
    "  --poll SECONDS    how often the inbox is read (default 1)\n"
    "  --undo SECONDS    how long an answer is held before it is sent (default 5)\n"
    "  --notice SECONDS  how long a notice stays (default 10)\n"
    "  --fake-cloud      try the cloud on a simulated machine and print its status when it changes\n"
    "                    (VORN_FAKE_CLOUD=new starts it with no machine)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "On the screen: arrows or j/k select, 1-9 answer, Esc or u undoes, : types a command, ? lists the keys.\n";

struct Options {
  double poll = 1.0;
  double undo = 5.0;
  double notice = 10.0;  // long enough to read a phone answer's line
  bool lines = false;
  bool fakeCloud = false;
  bool help = false;
  bool version = false;
};

// The options, or the one line saying what is wrong with them.
std::expected<Options, std::string> options(int argc, char** argv) {
  Options chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      chosen.help = true;
      continue;
    }
    if (flag == "--version") {
      chosen.version = true;
      continue;
    }
    if (flag == "--lines") {
      chosen.lines = true;
      continue;
    }
    if (flag == "--fake-cloud") {
      chosen.fakeCloud = true;
      continue;
    }
    double* value = flag == "--poll"     ? &chosen.poll
                    : flag == "--undo"   ? &chosen.undo
                    : flag == "--notice" ? &chosen.notice
                                         : nullptr;
    if (value == nullptr) return std::unexpected(fmt::format("no option {} (vorn-app --help lists them)", flag));
    if (i + 1 == argc) return std::unexpected(fmt::format("{} needs a number of seconds", flag));
    std::string_view text = argv[++i];
    auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (failed != std::errc() || end != text.data() + text.size() || *value <= 0)
      return std::unexpected(fmt::format("{} takes a number of seconds above 0, not \"{}\"", flag, text));
  }
  return chosen;
}

// Hands each notification and reminder to the desktop and to the app's face.
// A notice for a question the person is answering (held, or sent and not
// yet gone from the inbox) is left out.
class ShownNotifications final : public VornKit::Notifying {
 public:
  ShownNotifications(const VornShared::Environment& environment, VornApp::Port& port, VornApp::Say notice,
                     VornApp::Say reminder)
      : desktop_(environment, VornKit::spawnLauncher(), [](const std::string&) {}),
        port_(port),
        notice_(std::move(notice)),
        reminder_(std::move(reminder)) {}

  void apply(const std::vector<VornKit::NoticeStep>& steps) override {
    std::vector<VornKit::NoticeStep> kept;
    for (const auto& step : steps) {
      const auto* notice = std::get_if<VornKit::Notice>(&step.step);
      if (notice && port_.answering(notice->agent, notice->question)) continue;
      kept.push_back(step);
      const auto* removed = std::get_if<VornKit::NoticeStep::Remove>(&step.step);
      if (removed && port_.notice() && port_.notice()->agent == removed->agent) port_.noticed(std::nullopt);
      if (!notice) continue;
      if (!notice->reminder) port_.noticed(*notice);
      std::string actions;
      for (const auto& choice : notice->choices) actions += fmt::format("  [{}]", VornApp::choiceWords(choice));
      if (!actions.empty()) actions += "  :notice <number>";
      notice_(fmt::format("🔔 {}: {}{}", notice->title, notice->body, actions));
    }
    desktop_.apply(kept);
  }
  bool notifies() const override { return true; }
  void tell(const std::string& title, const std::string& body, const std::string& id,
            const std::optional<std::string>& agent) override {
    notice_(fmt::format("🔔 {}: {}", title, body));
    desktop_.tell(title, body, id, agent);
  }
  void remind(const std::string& title, const std::string& body, const std::string& id,
              const std::optional<std::string>& task) override {
    reminder_(fmt::format("⏰ {}: {}", title, body));
    desktop_.remind(title, body, id, task);
  }

 private:
  VornKit::DesktopNotifier desktop_;
  VornApp::Port& port_;
  VornApp::Say notice_;
  VornApp::Say reminder_;
};

// The program's full path when the search path has it, so the words name a
// command the person can type even when only this app's path holds it.
std::string onSearchPath(const std::string& path, const std::string& program) {
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return folder + "/" + program;
  return program;
}

// The person's pane server answers on its socket; none when it does, else what to say.
std::optional<std::string> paneServerLost(const VornShared::Environment& environment) {
  auto value = [&](const char* name) -> std::string {
    auto found = environment.find(name);
    return found == environment.end() ? "" : found->second;
  };
  std::string folder =
      !value("XDG_CONFIG_HOME").empty() ? value("XDG_CONFIG_HOME") + "/panex" : value("HOME") + "/.config/panex";
  const std::string path = folder + "/panex.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return L("Your pane server's socket path is too long: %@", {path});
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  if (answers) return std::nullopt;
  return L("Your pane server isn't running: start it with `%@ server &`, then your agents in it.",
           {onSearchPath(value("PATH"), "panex")});
}

}  // namespace

int main(int argc, char** argv) {
  auto chosen = options(argc, argv);
  if (!chosen) {
    fmt::print(stderr, "vorn-app: {}\n", chosen.error());
    return 2;
  }
  if (chosen->help) return std::fputs(kUsage, stdout), 0;
  if (chosen->version) {
    auto version = VornShared::Bundle::main()->info("CFBundleShortVersionString");
    fmt::print("vorn-app {}\n", version && version->is_string() ? version->get<std::string>() : "unknown");
    return 0;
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
  VornApp::Port port(model);
  VornApp::Window window;
  VornApp::Voice voice(VornKit::VoiceKey::chosen(VornShared::UserDefaults::standard()));
  VornApp::Away away;
  VornApp::Commands commands{port, window, voice, {}};
  commands.away = &away;
  VornApp::Screen screen(port, commands, main, VornKit::seconds(chosen->notice));
  VornApp::Lines lines(port, commands);

  const bool wantsScreen = !chosen->lines && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  // On the screen, lines on standard error would land between its rows: they go to a log beside the service's.
  if (wantsScreen) {
    const auto appLog = log.parent_path() / "app.log";
    std::error_code ignored;
    std::filesystem::create_directories(appLog.parent_path(), ignored);
    const int fd = ::open(appLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
  const bool full = wantsScreen && screen.open();
  auto print = [](const std::string& line, VornApp::Stays) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  };
  if (full) {
    VornApp::sayTo([&screen](const std::string& line, VornApp::Stays stays) { screen.message(line, stays); });
    VornApp::pageTo([&screen](const std::vector<VornApp::Line>& lines) { screen.page(lines); });
  } else {
    VornApp::sayTo(print);
    VornApp::pageTo([print](const std::vector<VornApp::Line>& lines) {
      for (const auto& line : lines) print(line.text, VornApp::Stays::a_while);
    });
  }
  auto redraw = [&] { full ? screen.draw() : lines.draw(); };

  auto sink = std::make_shared<ShownNotifications>(
      environment, port,
      [&](const std::string& line) {
        if (!full) return VornApp::say(line);
        screen.notice(utf8::without_controls(line));
      },
      [&](const std::string& line) {
        if (!full) return VornApp::say(line);
        screen.reminder(utf8::without_controls(line));
        screen.draw();
      });
  model->attentionModel().notifier.set(sink);
  port.onAnnounce(
      [&](const std::string& text) { full ? VornApp::say(text) : VornApp::say("» " + VornApp::withTypedUndo(text)); });

  VornApp::Attention attention;
  VornApp::TalkNotices talkNotices;
  auto watching = port.watch([&] {
    port.revealArrived(window);
    port.keepSelection(port.shown(window).order);
    redraw();
  });
  watching.push_back(model->inbox.observe([&](const auto&) {
    talkNotices.after(port.model());
    auto seen = attention.after(port.model());
    if (seen.finished) VornApp::say(*seen.finished);
    if (full) {
      screen.island(seen.island);
      return screen.draw();
    }
    lines.island(seen.island);
    if (seen.sound) VornApp::say(*seen.sound);
  }));
  watching.push_back(VornApp::watchFirstRun(*model));
  watching.push_back(VornApp::watchReplies(*model));
  if (!full)
    watching.push_back(
        model->tasksModel().tasks.observe([&](const auto&) { VornApp::say(VornApp::taskLines(port.model())); }));

  bool quitting = false;
  std::string ended;
  auto quit = [&] {
    if (std::exchange(quitting, true)) return;
    VornApp::say(L("Quitting: sending what is held and stopping what this app started…"));
    port.quit(commands.quitChoice, [&](std::string said) {
      ended = std::move(said);
      main.stop();
    });
    // Stopping asks the service on the background threads; whatever holds
    // them (a slow download, a hung request), the app ends all the same.
    model->clock()->after(VornKit::seconds(10), [&main, &ended] {
      main.post([&main, &ended] {
        if (ended.empty()) ended = L("Quit without waiting any longer: Vorn's service may still be running.");
        main.stop();
      });
    });
  };
  screen.onQuit(quit);
  commands.quitNow = [&main, &quit] { main.post(quit); };

  // The person's pane server, looked at every two seconds.
  std::thread([&main, &screen, full, environment] {
    std::optional<std::string> last = std::string();
    while (true) {
      auto lost = paneServerLost(environment);
      if (lost != last) {
        last = lost;
        main.post([&screen, full, lost] {
          if (full) {
            screen.paneServer(lost);
            screen.draw();
          } else if (lost) {
            VornApp::say(*lost);
          }
        });
      }
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
  }).detach();

  if (!full) {
    VornApp::say(L("Vorn's service logs to %@. Type ? for help.", {log.string()}));
    std::thread([&main, &commands, &lines, &away, quit] {
      std::string line;
      while (std::getline(std::cin, line))
        main.post([&commands, &lines, &away, quit, line] {
          away.active(std::chrono::system_clock::now());
          if (line == "?") {
            for (const auto& help : VornApp::commandHelp()) VornApp::say("  " + help);
          } else if (commands.run(line) == VornApp::Commands::Next::quit) {
            return quit();
          }
          // An empty line, or a change of view, prints the inbox again even when nothing changed.
          std::istringstream words(line);
          std::string first;
          words >> first;
          lines.draw(first.empty() || first == "t" || first == "k" || first == "i");
        });
      main.post(quit);
    }).detach();
  }
  // Away and back: a key or a line is activity (the watch's tick is below, with the phones').
  screen.onKey([&away] { away.active(std::chrono::system_clock::now()); });
  std::signal(SIGUSR1, [](int) { wakeTold.store(true); });
  watching.push_back(model->attentionModel().waitingLine.observe([&](const std::optional<std::string>& line) {
    if (!full) {
      if (line) VornApp::say(*line + L(" (:waiting lists it)"));
      return;
    }
    screen.reminder(line ? *line + " · :waiting" : "");
    screen.draw();
  }));

  // The iPhone link: the phones get every inbox the poll reads and the finished tasks.
  auto relayStore = VornShared::RelaySecrets::macApp(VornShared::Profile::current());
  VornShared::CorePhoneAnswering answering(model->client);
  auto defaults = VornShared::UserDefaults::standard();
  VornKit::PhoneLink phoneLink(relayStore, answering, VornKit::PhoneLink::thisMac(), defaults, std::nullopt,
                               {main, background, VornKit::systemClock()});
  VornApp::tellPhoneLines(phoneLink);
  commands.phone = &phoneLink;
  away.phone = &phoneLink;
  if (full) phoneLink.onAskOver = [&screen] { screen.draw(); };
  VornApp::PhonePushes pushes;
  model->inboxRead.set(
      [polled = model->inboxRead.get(), &phoneLink, &pushes, &app = *model](const VornShared::InboxList& list) {
        polled(list);
        phoneLink.offer(list, pushes.forOffer(app));
      });
  // Every second: the away watch looks at the idle time and at the time the
  // machine spent suspended, and quiet hours that began or ended between two
  // polls hold or free the phones' pushes and change the island's line at once.
  std::thread([&main, &away, &phoneLink, &pushes, &attention, &screen, &lines, full, model] {
    auto slept = VornApp::suspendedSoFar();
    while (true) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      auto now = VornApp::suspendedSoFar();
      auto asleep = now - std::exchange(slept, now);
      if (wakeTold.exchange(false)) asleep = std::max(asleep, std::chrono::seconds(3));
      main.post([&away, &phoneLink, &pushes, &attention, &screen, &lines, full, model, asleep] {
        away.tick(*model, std::chrono::system_clock::now(), asleep);
        if (auto held = pushes.changed(*model)) phoneLink.holdPushes(*held);
        if (auto island = attention.island(*model); island && full) {
          if (screen.island(*island)) screen.draw();
        } else if (island) {
          lines.island(*island);
        }
      });
    }
  }).detach();
  watching.push_back(model->tasksModel().tasks.observe([&](const auto& tasks) { phoneLink.offer(tasks); }));
  phoneLink.start();

  // The cloud: read by the poll, its phones the iPhone link's, the keeper's
  // newest notice said once; on the simulated machine when asked, whose
  // every change is said.
  model->cloudModel().cloudPhones.set([&phoneLink] { return phoneLink.cloudRoom(); });
  std::optional<std::string> noticeTold;
  watching.push_back(model->cloudModel().cloud.observe([&noticeTold, &cloud = model->cloudModel()](const auto&) {
    if (auto notice = VornApp::newCloudNotice(cloud, noticeTold)) VornApp::say(*notice);
  }));
  if (chosen->fakeCloud) {
    model->cloudModel().cloudLink.set(VornKit::FakeCloud::forThisApp());
    watching.push_back(model->cloudModel().cloud.observe([](const auto& status) {
      if (status) VornApp::say(VornApp::cloudLine(*status));
    }));
  }
  port.start();
  port.opened(window);
  redraw();
  main.run();

  screen.close();
  if (!ended.empty()) std::fputs((utf8::without_controls(ended) + "\n").c_str(), stdout);
  std::fflush(stdout);
  // Background threads may still run: end without static destructors under them.
  _exit(0);
}
