// The cloud machine's road as a person walks it in vorn-app's line mode,
// every program real and on loopback: the relay and services stand-ins, a
// `wendle host` cloud machine with the fixture agent as Claude Code, and
// the app with its own service, pane server and agent. Each road starts by
// setting the machine up from the app. On one, the person answers the
// machine's agent from the Cloud tab, cancels a send, and removes a phone
// from the machine; on the other, marks an agent of this Mac, says
// goodbye, brings back what moved and dismisses the notices, then
// continues a task in the cloud and brings its work back. Every wait reads
// the programs' output or files until they hold, within a limit.
#include "program.h"
#include "road_world.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PhoneTest::Program;
using VornKitTest::kBuild;
using VornKitTest::readFile;
using VornKitTest::World;
using Env = std::map<std::string, std::string>;

const std::string kApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";
const std::string kWendle = kBuild + "/core/wendle";
const std::string kStandins = kBuild + "/platform/services";
// Each step of the road waits on real programs under a loaded machine.
constexpr auto kStep = 120s;

// The address a stand-in printed as "Listening on <url>".
std::string listening(Program& program) {
  auto line = program.until("Listening on ", 60s);
  return line ? line->substr(line->find("Listening on ") + 13) : "";
}

// A POST with the person's credential to a plain-HTTP stand-in on 127.0.0.1;
// whether it answered 200.
bool post(const std::string& url, const std::string& path, const std::string& token) {
  std::smatch port;
  if (!std::regex_search(url, port, std::regex(R"(:(\d+)$)"))) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return ::close(fd), false;
  const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)::write(fd, request.data(), request.size());
  std::string answer;
  char chunk[512];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<size_t>(got));
  ::close(fd);
  return answer.starts_with("HTTP/1.1 200");
}

// A cloud task of the app's task list ("  2. cloud:t1798585517-2 · w1 · Waiting for you. · …"):
// its number on the machine and its id.
std::optional<std::pair<int, std::string>> cloudTask(const std::string& line) {
  static const std::regex task(R"(^\s*\d+\. (cloud:t\d+-(\d+)) .*)");
  std::smatch found;
  if (!std::regex_match(line, found, task)) return std::nullopt;
  return std::pair{std::stoi(found[2]), found[1].str()};
}

class VornAppCloudRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    world.startPaneServer();
    // The agent works under the home: only folders inside it are sent to the machine.
    fs::create_directories(work());
    world.startAgent("w1", "claude", work());
    services.emplace(kStandins + "/services-standin",
                     std::vector<std::string>{"--plain", "--token", "demo", "--machine-token", "machine"},
                     PhoneTest::homeIn(world.dir + "/services"));
    servicesUrl = listening(*services);
    ASSERT_FALSE(servicesUrl.empty()) << services->shown();
    // The relay tells the control stand-in of the aways it makes, as the maker's does.
    relay.emplace(kStandins + "/relay-standin",
                  std::vector<std::string>{"--plain", "--control", servicesUrl, "--control-token", "demo"},
                  PhoneTest::homeIn(world.dir + "/relay"));
    relayUrl = listening(*relay);
    ASSERT_FALSE(relayUrl.empty()) << relay->shown();
    startApp();
  }
  void TearDown() override {
    // The app's end of input quits it and the service it started; the
    // machine's host and service end on a signal, its pane server when
    // told; the stand-ins last.
    app.reset();
    if (host) host->endGroup();
    host.reset();
    hostRun(kWendle, {"stop-terminals"});
    for (auto* standin : {&relay, &services}) {
      if (*standin) (*standin)->endGroup();
      standin->reset();
    }
  }

  // The cloud machine: its home, a workspace with the project "demo",
  // Claude Code signed in there, and `wendle host` with its token.
  void startHost() {
    const fs::path home = hostHome();
    for (const char* sub : {"bin", "data", "workspace/demo", ".fixture-sign-in", "config"})
      fs::create_directories(home / sub);
    fs::permissions(home / "data", fs::perms::owner_all);
    std::ofstream(home / ".fixture-sign-in" / "claude") << "oauth\n";
    fs::create_symlink(kBuild + "/platform/panex/panex", home / "bin" / "panex");
    fs::create_symlink(kBuild + "/platform/agents/fixture-agent", home / "bin" / "claude");
    host.emplace(kWendle, std::vector<std::string>{"host"}, hostEnv());
  }
  fs::path hostHome() const { return world.dir + "/cloud"; }
  std::string work() const { return world.dir + "/home/work"; }
  Env hostEnv() const {
    const std::string home = hostHome();
    return {{"HOME", home},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_RUNTIME_DIR", home},
            {"PATH", home + "/bin:/usr/bin:/bin"},
            {"SHELL", "/bin/sh"},
            {"LANG", "C.UTF-8"},
            {"FIXTURE_RECORD", home + "/record"},
            {"VORN_RELAY_URL", relayUrl},
            {"VORN_HOST_DATA", home + "/data"},
            {"VORN_WORKSPACE", home + "/workspace"},
            {"VORN_HOST_SOCKET", home + "/local.sock"},
            {"VORN_AI_URL", servicesUrl},
            {"VORN_MACHINE_TOKEN", "machine"}};
  }
  void hostRun(const std::string& program, const std::vector<std::string>& arguments) {
    Program run(program, arguments, hostEnv());
    (void)run.exited();
  }
  // What the machine's agents were given, every line.
  std::string hostRecord() const { return readFile(hostHome() / "record"); }

  // The app, with the person's credential for the services in its keychain.
  void startApp() {
    const fs::path folder = world.dir + "/home/.local/share/vorn-keychain/dev.panex.wendle";
    for (fs::path at = folder; at != world.dir + "/home"; at = at.parent_path()) {
      fs::create_directories(at);
      fs::permissions(at, fs::perms::owner_all);
    }
    std::ofstream(folder / "ai-service") << "demo";
    fs::permissions(folder / "ai-service", fs::perms::owner_read | fs::perms::owner_write);
    Env env(world.environment.begin(), world.environment.end());
    env["VORN_AI_URL"] = servicesUrl;
    env["VORN_RELAY_URL"] = relayUrl;
    app.emplace(kApp, std::vector<std::string>{"--lines", "--poll", "0.2", "--undo", "0.2"}, env);
  }

  // Types `line` into the app until it prints a line that fits, typing it
  // again each time a few seconds pass without one: for what shows only
  // once something elsewhere happened.
  std::optional<std::string> askUntil(const std::string& line, const std::function<bool(const std::string&)>& fits) {
    const auto end = std::chrono::steady_clock::now() + kStep;
    while (std::chrono::steady_clock::now() < end) {
      app->say(line);
      if (auto got = app->until(fits, 3s)) return got;
    }
    return std::nullopt;
  }
  std::optional<std::string> askUntil(const std::string& line, const std::string& part) {
    return askUntil(line, [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Types `line` once; the first line after it that holds `part`.
  std::optional<std::string> says(const std::string& line, const std::string& part) {
    app->say(line);
    return app->until(part, kStep);
  }
  // The cloud tasks `tasks` lists now, by their number on the machine.
  std::map<int, std::string> cloudTasks() {
    std::map<int, std::string> out;
    app->say("tasks");
    if (!app->until("── Tasks", kStep)) return out;
    // The list ends with an empty line.
    (void)app->until(
        [&](const std::string& l) {
          if (auto n = cloudTask(l)) out.insert(*n);
          return l.empty();
        },
        kStep);
    return out;
  }
  // Once the app has its service: the machine is made, comes up, and
  // pairs with the first ready report of its host.
  void setUpAndPair() {
    ASSERT_TRUE(app->until(
        [](const std::string& l) {
          return l.starts_with("── Vorn: ") && l.find("(not connected)") == std::string::npos;
        },
        kStep))
        << shown();
    ASSERT_TRUE(says("cloud setup", "Di duver is being made.")) << shown();
    startHost();
    ASSERT_TRUE(askUntil("cloud", [](const std::string& l) {
      return l.starts_with("Di duver: Ready · paired · connected");
    })) << shown();
  }

  // vorn-phone, run as "Test phone".
  Program phoneProgram() const {
    return Program(PhoneTest::kPhone, {"--yes", "--name", "Test phone"}, PhoneTest::homeIn(world.dir + "/phone"));
  }
  // The phone paired with this Mac from the code the app shows.
  void pair(Program& phone) {
    auto code = askUntil("phone", "Pairing code: ");
    ASSERT_TRUE(code) << shown();
    phone.say("pair " + code->substr(code->find("Pairing code: ") + 14));
    ASSERT_TRUE(app->until("Pair \u201CTest phone\u201D? Code ", kStep)) << shown() << phone.shown();
    app->say("y");
    ASSERT_TRUE(phone.until("Paired with ", kStep)) << phone.shown();
  }

  // What the app printed, for a failure's message.
  std::string shown() const { return app->shown() + "\n--- host:\n" + (host ? host->shown() : ""); }

  World world;
  std::optional<Program> relay, services, host, app;
  std::string relayUrl, servicesUrl;
};

bool eventually(const std::function<bool()>& done) { return VornKitTest::eventually(done, kStep); }

// Whether a file named `name` lies anywhere under `folder`.
bool holds(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == name) return true;
  return false;
}

TEST_F(VornAppCloudRoad, TheMachinesAgentIsAnsweredASendIsCancelledAndAPhoneIsRemoved) {
  setUpAndPair();
  if (HasFatalFailure()) return;

  // A first job there: its agent's question shows in the Cloud tab and is answered there.
  ASSERT_TRUE(says("cloud first-job demo claude clean up", "Started Claude Code in demo on Di duver.")) << shown();
  const std::regex asking(R"(^\s*(\d+)\.\S*\s+cloud:demo\s+\(Claude Code\)\s+needs you.*)");
  std::smatch row;
  auto listed = askUntil("t 3", [&](const std::string& l) { return std::regex_match(l, asking); });
  ASSERT_TRUE(listed) << shown();
  ASSERT_TRUE(std::regex_match(*listed, row, asking));
  app->say(row[1].str() + " 1");
  ASSERT_TRUE(eventually([&] { return hostRecord().find("chose 1") != std::string::npos; })) << shown();
  app->say("t 1");

  // A send cancelled while its upload waits: nothing lands on the machine.
  const fs::path extra = world.dir + "/home/extra";
  fs::create_directories(extra);
  std::ofstream(extra / "notes.txt") << "extra\n";
  ASSERT_TRUE(post(servicesUrl, "/control/transfer/stall", "demo"));
  auto sending = says("cloud send " + extra.string(), "Sending: transfer ");
  ASSERT_TRUE(sending) << shown();
  const std::string transfer = sending->substr(sending->find("transfer ") + 9, 32);
  ASSERT_TRUE(askUntil("cloud", "Transfer " + transfer + ": ")) << shown();
  ASSERT_TRUE(says("cloud cancel " + transfer, "Cancelled")) << shown();
  ASSERT_TRUE(post(servicesUrl, "/control/transfer/release", "demo"));
  ASSERT_TRUE(askUntil("cloud", [](const std::string& l) {
    return l.starts_with("Di duver: ") && l.find(" · 0 transfers going · ") != std::string::npos;
  })) << shown();
  EXPECT_FALSE(fs::exists(hostHome() / "workspace" / "extra"));

  // A phone paired with this Mac is handed the machine, and removed from it.
  Program phone = phoneProgram();
  pair(phone);
  if (HasFatalFailure()) return;
  const std::regex handed(R"(^Phone (\S+): Test phone$)");
  std::smatch device;
  auto offered = askUntil("cloud", [&](const std::string& l) { return std::regex_match(l, handed); });
  ASSERT_TRUE(offered) << shown();
  ASSERT_TRUE(std::regex_match(*offered, device, handed));
  const std::string deviceId = device[1];
  ASSERT_TRUE(says("cloud remove-phone " + deviceId, "Removed")) << shown();
  ASSERT_TRUE(askUntil("cloud", [&](const std::string& l) {
    return l.find("cloud remove-phone") != std::string::npos &&
           app->shown().rfind("Phone " + deviceId) < app->shown().rfind("Di duver: ");
  })) << shown();
}

TEST_F(VornAppCloudRoad, APhoneJoinsTheMachineOnItsRelayAndWakesItWhileItSleeps) {
  setUpAndPair();
  if (HasFatalFailure()) return;
  Program phone = phoneProgram();
  pair(phone);
  if (HasFatalFailure()) return;

  // The Mac hands the phone the machine once it sees the phone; the phone
  // joins its room on the relay the offer names.
  const auto end = std::chrono::steady_clock::now() + kStep;
  bool offered = false;
  while (!offered && std::chrono::steady_clock::now() < end) {
    phone.say("hosts");
    offered = phone.until("1. Vorn Cloud", 3s).has_value();
  }
  ASSERT_TRUE(offered) << phone.shown() << shown();
  phone.say("hosts 1");
  ASSERT_TRUE(phone.until("Joined Vorn Cloud.", kStep)) << phone.shown();
  ASSERT_TRUE(phone.until(
      [](const std::string& l) { return l.starts_with("Vorn Cloud · connected") && l.ends_with(" · machine here"); },
      kStep))
      << phone.shown();

  // The machine sleeps: the relay tells the phone, which wakes it.
  host->endGroup();
  ASSERT_TRUE(phone.until([](const std::string& l) { return l.ends_with(" · machine asleep"); }, kStep))
      << phone.shown();
  phone.say("wake");
  ASSERT_TRUE(phone.until("Waking the cloud machine.", kStep)) << phone.shown();
  EXPECT_TRUE(phone.until([](const std::string& l) { return l.ends_with(" · machine waking"); }, kStep))
      << phone.shown();
}

TEST_F(VornAppCloudRoad, AMarkedAgentMovesAtTheGoodbyeAndItsWorkComesBack) {
  setUpAndPair();
  if (HasFatalFailure()) return;

  // An agent of this Mac, asking its question, marked to keep going there.
  world.run(kBuild + "/platform/panex/panex", {"agent", "prompt", "w1", "tidy the notes"});
  std::ofstream(work() + "/todo.txt") << "tidy\n";
  ASSERT_TRUE(says("cloud keep w1", "w1 keeps going on Di duver when this Mac is off")) << shown();
  ASSERT_TRUE(askUntil("cloud", [](const std::string& l) {
    return l.starts_with("Mark ") && l.find("(w1): work") != std::string::npos &&
           l.find("going to") == std::string::npos;
  })) << shown();

  // The goodbye: the keeper holds it, the machine takes it over, and the
  // app says it moved.
  ASSERT_TRUE(says("cloud goodbye sleep", "Goodbye told: the changes went · holding ")) << shown();
  ASSERT_TRUE(askUntil("cloud", "Notice: w1 moved to Di duver.")) << shown();
  EXPECT_TRUE(eventually([&] {
    return hostRecord().find("You're continuing a task begun on the user's Mac") != std::string::npos;
  })) << hostRecord();
  // Its copy here stopped as its kind stops, its question taken down, so
  // only the machine's copy asks; and it isn't continued there a second time.
  EXPECT_TRUE(eventually([&] { return readFile(world.record("w1")).find("key escape\nchose 3") != std::string::npos; }))
      << readFile(world.record("w1"));
  EXPECT_TRUE(says("cloud continue w1", "w1 is on Di duver now. Bring it back to Mac to carry on here.")) << shown();

  // Back: what it did there comes home, and the notices go when dismissed.
  std::ofstream(hostHome() / "workspace" / "work" / "done.txt") << "done on the cloud\n";
  ASSERT_TRUE(says("cloud moved-back w1", "Bringing work back to this Mac.")) << shown();
  ASSERT_TRUE(eventually([&] { return holds(work(), "done.txt"); })) << shown();
  ASSERT_TRUE(askUntil("cloud", "Notice: w1 is back on this Mac.")) << shown();
  ASSERT_TRUE(says("cloud dismiss", "The notices are dismissed.")) << shown();
  app->say("cloud");
  auto noticed = app->until(
      [](const std::string& l) {
        return l.starts_with("Notice: ") || l.find("cloud remove-phone") != std::string::npos;
      },
      kStep);
  ASSERT_TRUE(noticed) << shown();
  EXPECT_FALSE(noticed->starts_with("Notice: ")) << *noticed;

  // Continued in the cloud, and its task's work brought back: its task is
  // the machine's newest, the first the app lists past those before.
  const auto listed_before = cloudTasks();
  const int before = listed_before.empty() ? 0 : listed_before.rbegin()->first;
  ASSERT_TRUE(says("cloud continue w1", "Sending work to Di duver. The task carries on there once it lands."))
      << shown();
  auto started = askUntil("tasks", [&](const std::string& l) {
    auto n = cloudTask(l);
    return n && n->first > before;
  });
  ASSERT_TRUE(started) << shown();
  const std::string continued = cloudTask(*started)->second;
  std::ofstream(hostHome() / "workspace" / "work" / "continued.txt") << "continued\n";
  ASSERT_TRUE(says("cloud task-back " + continued, "Bringing work back to this Mac.")) << shown();
  ASSERT_TRUE(eventually([&] { return holds(work(), "continued.txt"); })) << shown();

  // Connected all along once it first was: no status read on this road
  // found the room's link down.
  auto said = [&](const char* link) {
    return [link](const std::string& l) { return l.starts_with("Di duver: ") && l.find(link) != std::string::npos; };
  };
  auto connected = std::ranges::find_if(app->seen, said(" · paired · connected · "));
  EXPECT_TRUE(std::none_of(connected, app->seen.end(), said(" · paired · not connected · "))) << shown();
}

}  // namespace
