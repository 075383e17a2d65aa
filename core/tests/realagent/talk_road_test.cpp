// The real road of the talk tools and the permission hook, with today's
// Claude Code run offline as real_road_test.cpp runs it:
// - wired to `wendle mcp` with the service's own wiring, it is offered the
//   six talk tools and calls one when its model stand-in asks, and the note
//   lands in the talk book;
// - run outside the service's pane servers with the hook that hooks.install
//   wrote into its settings, its permission request for a shell command
//   becomes the inbox question of the outside agent; inbox.answer lets the
//   command run, and a declining answer stops it.
// Needs root (for the network namespace); fails, never skips, when the
// program is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "panex/server.h"
#include "panex/verbs.h"
#include "support/panex_fake.h"
#include "support/real_agents.h"
#include "support/wendle_run.h"
#include "talk/talk.h"
#include "talk/wire.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kAnswerPause = 1000ms;  // as a person answers: after the dialog is drawn

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The notes as the running service's book holds them: notes.json with the
// log replayed over it, read without writing to the folder.
std::vector<talk::Note> notes_in(const fs::path& data) {
  talk::Book book;
  std::vector<talk::Pair> allowed;
  auto notes = talk::notes_from(text_of(data / "notes.json")).value_or(std::vector<talk::Note>{});
  (void)talk::replay(text_of(data / "talk.log"), book, notes, allowed);
  return notes;
}

class RealRoadClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the real road runs Claude Code in a network namespace of its own: run it as root";
    program_ = cache_ / "claude/node_modules/.bin/claude";
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is missing: run scripts/realagent_setup.sh";
    fs::create_directories(bin());
    fs::create_directories(work());
    setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    fs::create_symlink(test_paths::build_dir() + "/platform/panex/panex", bin() / "panex");
    // Offered up front, not behind Claude Code's tool search, which the
    // model stand-in doesn't speak.
    auto env = realagent::claude_env();
    env.push_back("ENABLE_TOOL_SEARCH=false");
    realagent::offline_launcher(bin(), "claude", program_, env);
    realagent::configure_claude(home_.dir(), work());
    ASSERT_EQ(std::system(("git -C " + work().string() + " init -q").c_str()), 0);
    setenv("VORN_MODEL_COMMAND", "rm -rf build", 1);
    setenv("VORN_MODEL_TOOL", "mcp__vorn__post_note", 1);
    setenv("VORN_MODEL_TOOL_INPUT", R"({"topic": "ports", "text": "The API listens on 8080."})", 1);
    setenv("VORN_MODEL_SEEN", seen().c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
  }
  void TearDown() override {
    wendle_.reset();
    for (const auto& f : started_) panex::server::stop(f);
    for (const char* name : {"VORN_MODEL_COMMAND", "VORN_MODEL_TOOL", "VORN_MODEL_TOOL_INPUT", "VORN_MODEL_SEEN"})
      unsetenv(name);
  }

  fs::path bin() const { return home_.dir() / "bin"; }
  fs::path work() const { return home_.dir() / "demo-app"; }
  fs::path seen() const { return home_.dir() / "tools-seen.json"; }
  fs::path data() const { return home_.dir() / "config/wendle"; }  // talk::dir() of the service below

  void serve() {
    wendle_ = std::make_unique<wendle_test::Wendle>(home_.dir(), std::vector<std::string>{"serve"});
    wendle_->write_stdin(wendle_test::kSecret + "\n");
    ASSERT_TRUE(wendle_->ready()) << wendle_->err();
  }
  // Claude Code as "ann" in a new workspace of the pane server `f`.
  void start_claude(const panex::Flocket& f, std::vector<std::string> args) {
    ASSERT_TRUE(panex::server::start(f));
    started_.push_back(f);
    auto opened = panex::open_workspace(f, work().string(), "Real road");
    ASSERT_TRUE(opened) << opened.error().text();
    args.insert(args.begin(), {"--permission-mode", "manual"});
    auto started = panex::start_with(f, "ann", "claude", opened->root_pane, args);
    ASSERT_TRUE(started) << started.error().text() << "\n" << screen(f);
    pane_ = f;
  }
  std::string screen(const panex::Flocket& f) {
    return panex::read(f, "ann", panex::Source::Visible, std::nullopt, false).value_or("(no screen)");
  }
  // Types the prompt and Enter until `going` holds: a program that has just
  // drawn its prompt box may not listen yet. The prompt counts as typed once
  // it shows once more than before (an earlier turn may show it already).
  void begin(std::string_view prompt, const std::function<bool()>& going) {
    auto shown = [&] {
      const std::string text = screen(pane_);
      int n = 0;
      for (auto at = text.find(prompt); at != std::string::npos; at = text.find(prompt, at + 1)) ++n;
      return n;
    };
    const int before = shown();
    auto pane = panex::pane_of(pane_, "ann");
    ASSERT_TRUE(pane);
    for (int tries = 0; tries < 20; ++tries) {
      if (shown() <= before) {
        ASSERT_TRUE(panex::send_text(pane_, *pane, std::string(prompt)));
      }
      if (!eventually([&] { return shown() > before; }, 1s)) continue;
      ASSERT_TRUE(panex::send_key_sequence(pane_, "ann", {"enter"}));
      // An Enter sent again once the turn has begun would answer its dialog.
      if (eventually(going, 10s)) return;
    }
    FAIL() << "the turn didn't start\n" << screen(pane_);
  }
  Json call(const std::string& method, const Json& params = nullptr) {
    auto r = wendle_test::Line(wendle_->socket()).call(wendle_test::request("r", method, wendle_test::kSecret, params));
    return r ? *r : Json();
  }
  static bool eventually(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  const fs::path cache_ = realagent::agents_cache();  // read before the test's own HOME is set
  panex_test::TempHome home_;
  realagent::Reaper reaper_;  // after the home it ends processes in, before what starts them
  fs::path program_;
  panex::Flocket pane_;
  std::vector<panex::Flocket> started_;
  std::unique_ptr<wendle_test::Wendle> wendle_;
};

TEST_F(RealRoadClaude, AWiredClaudeCodeUsesTheTalkTools) {
  locks::Named<talk::Tokens> tokens("tokens lock");
  auto words = talk::wire(data(), tokens, "ann", "claude", (home_.dir() / "agents.sock").string(),
                          test_paths::build_dir() + "/core/wendle");
  ASSERT_TRUE(words) << words.error().message();
  serve();  // it knows ann's token from the agent file
  start_claude(panex::Flocket{}, *words);
  begin("Leave a note about the port", [&] { return fs::exists(seen()); });
  if (HasFatalFailure()) return;

  ASSERT_TRUE(eventually([&] { return !notes_in(data()).empty(); })) << screen(pane_) << "\n" << wendle_->err();
  auto notes = notes_in(data());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].from, "ann");
  EXPECT_EQ(notes[0].topic, "ports");
  EXPECT_EQ(notes[0].text, "The API listens on 8080.");
  auto offered = Json::parse(text_of(seen())).get<std::vector<std::string>>();
  std::ranges::sort(offered);  // Claude Code orders them itself
  EXPECT_EQ(offered,
            (std::vector<std::string>{"mcp__vorn__ask_agent", "mcp__vorn__check_messages", "mcp__vorn__list_agents",
                                      "mcp__vorn__post_note", "mcp__vorn__read_notes", "mcp__vorn__reply"}));
}

TEST_F(RealRoadClaude, TheHookAsksTheInboxForAnOutsideClaudeCode) {
  serve();
  ASSERT_EQ(call("hooks.install")["result"]["installed"], true) << wendle_->err();
  EXPECT_NE(text_of(home_.dir() / ".claude/settings.json").find("\"skipWebFetchPreflight\": true"), std::string::npos);
  // A pane-server session the service doesn't watch: to it, ann runs elsewhere.
  start_claude(panex::Flocket{.session_name = "outside"}, {});
  const auto ann = [&]() -> std::optional<Json> {
    for (const Json& e : call("inbox.list").value("result", Json::object()).value("entries", Json::array()))
      if (e.value("origin", "") == "elsewhere") return e;
    return std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return ann().has_value(); })) << "the outside agent is seen\n" << wendle_->err();

  for (bool decline : {false, true}) {
    fs::create_directories(work() / "build");
    const auto asked = [&] {
      auto e = ann();
      return e && (*e)["question"].is_object() && (*e)["question"]["command"] == "rm -rf build";
    };
    begin("Please clean up the build folder", asked);
    if (HasFatalFailure()) return;
    const Json q = (*ann())["question"];
    EXPECT_EQ(q["subject"], "Bash command") << q.dump(1);
    std::this_thread::sleep_for(kAnswerPause);
    const int key = decline ? 2 : 1;
    Json answered = call("inbox.answer", {{"target", (*ann())["target"]}, {"key", key}, {"question", q["id"]}});
    ASSERT_EQ(answered["result"]["sent"], key) << answered.dump() << "\n" << screen(pane_);
    ASSERT_TRUE(eventually([&] { return screen(pane_).find("Done.") != std::string::npos || decline; }))
        << screen(pane_);
    if (decline) {
      ASSERT_TRUE(eventually([&] { return !ann()->at("question").is_object(); }));
      std::this_thread::sleep_for(2s);
      EXPECT_TRUE(fs::exists(work() / "build")) << "declined, yet the command ran\n" << screen(pane_);
    } else {
      EXPECT_TRUE(eventually([&] { return !fs::exists(work() / "build"); })) << "allowed, yet nothing ran\n"
                                                                             << screen(pane_);
    }
  }
}

}  // namespace
