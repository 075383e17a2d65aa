// vorn-phone: our own phone. It pairs with a Mac from the invite the Mac
// shows, answers its questions, asks for diffs, joins the cloud machine the
// Mac hands it and asks things of that machine.
//   vorn-phone [--yes] [--name NAME] [--hold SECONDS] [--waits SECONDS] [--web PORT]
//   vorn-phone --help | --version
// Commands come one a line on standard input (`help` lists them); each is
// answered with lines of its own, and one line is printed whenever what
// the phone shows changes. Its stores are the file secret store's under
// $XDG_DATA_HOME. Before each signature it asks "Confirm: <reason> (y/n)"
// and reads the answer from the next line, or with --yes says yes itself
// and prints "Confirmed: <reason>".
// With --web (and --yes) it also serves its screen on 127.0.0.1:PORT (0:
// any free port) and prints "Page: <address>".
#include "phone_driver.h"
#include "phone_web.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kVersion = "vorn-phone 0.1";
constexpr const char* kUsage =
    "usage: vorn-phone [--yes] [--name NAME] [--hold SECONDS] [--waits SECONDS] [--web PORT]\n"
    "       vorn-phone --help | --version\n"
    "Our own phone: pairs with a Mac, answers its questions, asks for diffs.\n"
    "  --yes             confirm every signature without asking\n"
    "  --name NAME       the name the Mac shows for this phone (vorn-phone)\n"
    "  --hold SECONDS    how long the relay keeps what the phone sends (60)\n"
    "  --waits SECONDS   how long the phone waits for the Mac's reply (20)\n"
    "  --web PORT        also serve the phone's screen on 127.0.0.1:PORT (0: any); needs --yes\n"
    "Commands come one a line on standard input; an unknown one lists them.\n";

std::mutex printing;

void say(const std::string& line) {
  std::lock_guard guard(printing);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool yes = false;
  std::string name = "vorn-phone";
  std::int64_t hold = VornPhone::PhoneDriver::defaultHold;
  std::int64_t waits = VornPhone::PhoneDriver::defaultWaits;
  std::optional<std::int64_t> web;
  auto seconds = [](const char* text, std::int64_t& into) {
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 86'400) return false;
    into = value;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool more = i + 1 < argc;
    if (arg == "--help" || arg == "-h") return std::fputs(kUsage, stdout), 0;
    if (arg == "--version") return std::puts(kVersion), 0;
    if (arg == "--yes") {
      yes = true;
    } else if (arg == "--name" && more) {
      name = argv[++i];
    } else if (arg == "--web" && more) {
      char* end = nullptr;
      web = std::strtoll(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || *web < 0 || *web > 65'535) web = -1;
    } else if (!(arg == "--hold" && more && seconds(argv[++i], hold)) &&
               !(arg == "--waits" && more && seconds(argv[++i], waits))) {
      web = -1;
    }
    if (web == -1) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The page answers on its own thread, where the question "Confirm: …" can't read standard input.
  if (web && !yes) {
    std::fputs("vorn-phone: --web needs --yes\n", stderr);
    return 2;
  }
  auto confirm = [yes](std::string_view reason) {
    // With --yes nothing is asked: the line says what was confirmed.
    if (yes) return say("Confirmed: " + std::string(reason)), true;
    say("Confirm: " + std::string(reason) + " (y/n)");
    std::string answer;
    return std::getline(std::cin, answer) && (answer == "y" || answer == "yes");
  };
  VornShared::KeychainStore macStore{std::string(VornShared::PhoneSession::keychainService)};
  VornShared::KeychainStore cloudStore{std::string(VornShared::PhoneSession::cloudKeychainService)};
  auto phone = VornPhone::PhoneDriver::make(macStore, cloudStore, name, confirm, hold, waits);
  if (!phone) {
    std::fputs(("vorn-phone: " + phone.error() + "\n").c_str(), stderr);
    return 1;
  }
  auto& driver = **phone;
  for (auto* session : {&driver.mac(), &driver.cloud()})
    if (session->isPaired()) (void)session->connect();
  std::unique_ptr<VornPhone::PhoneWeb> page;
  if (web) {
    auto started = VornPhone::PhoneWeb::start(driver, static_cast<unsigned>(*web));
    if (!started) {
      std::fputs(("vorn-phone: " + started.error() + "\n").c_str(), stderr);
      return 1;
    }
    page = std::move(*started);
    say("Page: " + page->address());
  }

  // How to begin, or how the phone stands.
  std::string first =
      driver.mac().isPaired() || driver.cloud().isPaired()
          ? driver.summary()
          : "Not paired. On the Mac, ask for a pairing code (in vorn-app, :phone), then type: pair <code>";
  say(first);

  // One line per change of what the phone shows.
  std::atomic<bool> done{false};
  std::thread watching([&] {
    std::string last = first;
    while (!done) {
      bool changed = driver.mac().changes().wait(std::chrono::milliseconds(200));
      changed = driver.cloud().changes().wait(std::chrono::milliseconds(changed ? 0 : 200)) || changed;
      if (!changed) continue;
      for (const auto& line : driver.settle()) say(line);
      std::string now = driver.summary();
      if (auto code = driver.mac().compareCode(); code && !driver.mac().isPaired()) now += " · compare " + *code;
      if (now != last) say(now);
      last = now;
    }
  });
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    for (const auto& out : driver.run(line)) say(out);
  }
  done = true;
  watching.join();
  return 0;
}
