// vorn-app in a tmux server of its own, driven as a person would: keys
// sent, the screen read back as text, every wait polling the screen until
// it holds, within a limit.
#pragma once

#include "road_world.h"

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace VornKitTest {

// The app in a tmux server of its own, on a socket in the world's folder.
class Tmux {
 public:
  Tmux(World& world, const std::vector<std::string>& appArguments, int width = 100, int height = 30,
       const std::string& name = "tmux")
      : world_(world), socket_(world.dir + "/" + name + ".sock") {
    // The shell stays after the app, so its last words are on the screen.
    std::string command = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";
    for (const auto& word : appArguments) command += " " + word;
    command += "; echo vorn-app ended; sleep 600";
    world_.run("/usr/bin/tmux", {"-S", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "app", "-x",
                                 std::to_string(width), "-y", std::to_string(height), command});
  }
  ~Tmux() { world_.run("/usr/bin/tmux", {"-S", socket_, "kill-server"}); }

  std::string screen() {
    return last_ = world_.run("/usr/bin/tmux", {"-S", socket_, "capture-pane", "-p", "-t", "app"});
  }
  // Until the screen holds the pattern. One read can catch the app halfway
  // through drawing a page, and the caller may read the rest in `last()`:
  // the screen is read again until two reads agree, and that read is kept
  // unless the screen has moved on to one without the pattern.
  bool shows(const std::string& pattern) {
    std::regex wanted(pattern);
    return eventually(
        [&] {
          if (!std::regex_search(screen(), wanted)) return false;
          const std::string seen = last_;
          settle();
          if (!std::regex_search(last_, wanted)) last_ = seen;
          return true;
        },
        kWithin);
  }
  void keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"-S", socket_, "send-keys", "-t", "app"};
    args.insert(args.end(), keys.begin(), keys.end());
    world_.run("/usr/bin/tmux", args);
  }
  // Typed as they are, without tmux's key names.
  void type(const std::string& text) { keys({"-l", text}); }
  // A command sent once the command line shows it, which has put away the
  // last command's answer: what the screen says next answers this one.
  void command(const std::string& line) {
    type(":" + line);
    eventually([&] { return screen().find(":" + line) != std::string::npos; }, kWithin);
    keys({"Enter"});
  }
  // A task started by a typed command, typed again only while Vorn's own
  // terminals are still getting ready: false on any other answer.
  bool startsTask(const std::string& line) {
    for (int tries = 0; tries < 120; ++tries) {
      command(line);
      if (!shows(R"(Started \S+ with \S+\.|Not started)")) return false;
      if (!refusedUntilReady()) return std::regex_search(last_, std::regex(R"(Started \S+ with \S+\.)"));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }
  // Whether the answer last read refuses a start while Vorn's own terminals
  // get ready. The answer's words, not the banner's: the banner can still
  // say so for a poll after a start went through.
  bool refusedUntilReady() const {
    return last_.find("Not started: Getting Vorn's terminals ready") != std::string::npos;
  }
  void resize(int width, int height) {
    world_.run("/usr/bin/tmux", {"-S", socket_, "resize-window", "-t", "app", "-x", std::to_string(width), "-y",
                                 std::to_string(height)});
  }
  bool ended() { return shows("vorn-app ended"); }
  // Everything the app writes to the terminal from now on goes to `path` too.
  void record(const std::string& path) {
    world_.run("/usr/bin/tmux", {"-S", socket_, "pipe-pane", "-t", "app", "cat > " + path});
  }
  const std::string& last() const { return last_; }

 private:
  // Reads the screen again until two reads a moment apart agree, or a
  // screen that keeps changing has been read a few times.
  void settle() {
    for (int reads = 0; reads < 20; ++reads) {
      const std::string before = last_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (screen() == before) return;
    }
  }
  World& world_;
  std::string socket_;
  std::string last_;
};

}  // namespace VornKitTest
