/*
 * Checks how settings go to and from a JSON file in a throwaway folder: what a load yields for
 * missing, partial and unreadable text, the exact text and mode a save leaves, and that parallel
 * updates all land. The fixture's write and read bypass the settings code, so each direction is
 * checked against raw text. The path and key tests touch no file; they pass in a fixed environment
 * and an in-memory store.
 */
#include "settings/settings.h"
#include "settings/kept.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/settings-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The parent folder isn't made here: a save in a fresh test has to create it.
    file_ = dir_ / "wendle" / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }
  std::string read() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_, file_;
};

TEST_F(SettingsFile, MissingFileGivesDefaults) {
  settings::Settings s = settings::Settings::load_from(file_);
  EXPECT_EQ(s, settings::Settings{});
  EXPECT_EQ(s.threshold_secs, 30u);
  EXPECT_TRUE(s.agents_talk);
  EXPECT_TRUE(s.keep_agent_ready);
  EXPECT_EQ(s.talk_level, settings::TalkLevel::questions_freely);
}

// A missing key takes its own default, but null is a real value for threshold_secs: leaving it out
// gives 30, null gives no threshold. One bad value spoils the whole text, so explain stays false
// in the later rows that set it true. 4294967296 is 2^32, one more than an unsigned 32-bit number
// holds.
TEST_F(SettingsFile, ReadingRules) {
  struct Case {
    std::string text;
    std::optional<uint64_t> threshold;
    bool explain;
    settings::OnQuit on_quit;
  } cases[] = {
      {R"({"explain": true})", 30, true, settings::OnQuit::ask},
      {R"({"threshold_secs": null, "explain": true})", std::nullopt, true, settings::OnQuit::ask},
      {R"({"threshold_secs": 5, "on_quit": "stop", "unknown": [1]})", 5, false, settings::OnQuit::stop},
      {R"({"on_quit": {"keep": null}})", 30, false, settings::OnQuit::keep},
      // Unreadable as a whole: every key takes its default.
      {R"({"talk_turns": null, "explain": true})", 30, false, settings::OnQuit::ask},
      {R"({"on_quit": "later", "explain": true})", 30, false, settings::OnQuit::ask},
      {R"({"explain": true, "explain": true})", 30, false, settings::OnQuit::ask},
      {R"({"explain": true, "talk_rate": 4294967296})", 30, false, settings::OnQuit::ask},
      {R"({"explain": true} {})", 30, false, settings::OnQuit::ask},
      {"{\"model\": \"\xFF\", \"explain\": true}", 30, false, settings::OnQuit::ask},
      {R"([30, false])", 30, false, settings::OnQuit::ask},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto s = settings::Settings::load_from(file_);
    EXPECT_EQ(s.threshold_secs, c.threshold) << c.text;
    EXPECT_EQ(s.explain, c.explain) << c.text;
    EXPECT_EQ(s.on_quit, c.on_quit) << c.text;
    EXPECT_EQ(read(), c.text) << "reading never rewrites the file";
  }
}

TEST_F(SettingsFile, SavedFileText) {
  settings::Settings s;
  s.threshold_secs = std::nullopt;
  s.model = "claude-opus-5";
  s.on_quit = settings::OnQuit::keep;
  s.talk_level = settings::TalkLevel::ask_every_time;
  ASSERT_TRUE(s.save_to(file_));
  EXPECT_EQ(read(),
            "{\n"
            "  \"threshold_secs\": null,\n"
            "  \"never_send_to_model\": false,\n"
            "  \"model\": \"claude-opus-5\",\n"
            "  \"on_quit\": \"keep\",\n"
            "  \"suggest_next_steps\": false,\n"
            "  \"agents_talk\": true,\n"
            "  \"talk_level\": \"ask_every_time\",\n"
            "  \"talk_turns\": 6,\n"
            "  \"talk_rate\": 10,\n"
            "  \"start_without_asking\": false,\n"
            "  \"keep_agent_ready\": true,\n"
            "  \"explain\": false\n"
            "}");
  // Zeroed first, so a failed stat leaves mode 0 and the check below fails instead of reading
  // garbage.
  struct stat st {};
  stat(file_.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The null threshold has to come back as no value, not as the default 30.
  EXPECT_EQ(settings::Settings::load_from(file_), s);
}

// Each update has to load, change and save as one step; if two overlapped, both could read 6 and
// write 7. 4 threads times 25 rounds add 100 to the default 6, giving 106.
TEST_F(SettingsFile, ConcurrentChangesAreNotLost) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      // A failed ASSERT here returns from the lambda only, so it ends this thread's loop and not
      // the test.
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(settings::update([](settings::Settings& s) { ++s.talk_turns; }, file_));
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(settings::Settings::load_from(file_).talk_turns, 6u + 100u);
}

TEST_F(SettingsFile, SaveFailsWhereNoFolderCanBeMade) {
  write("x");
  auto blocked = file_ / "settings.json";  // its parent is a file
  EXPECT_FALSE(settings::Settings{}.save_to(blocked));
}

// A kept reading follows every change of the file: a save (a new file in
// its place), a rewrite in place of the same size, a removal.
TEST_F(SettingsFile, AKeptReadingFollowsTheFile) {
  settings::Kept kept(file_);
  EXPECT_EQ(kept.now(), settings::Settings{}) << "no file yet";
  settings::Settings saved;
  saved.threshold_secs = 45;
  ASSERT_TRUE(saved.save_to(file_));
  EXPECT_EQ(kept.now().threshold_secs, 45u);
  EXPECT_EQ(kept.now().threshold_secs, 45u) << "unchanged";
  write(R"({"threshold_secs": 46})");
  EXPECT_EQ(kept.now().threshold_secs, 46u);
  // Both texts are 22 bytes long, so size alone can't reveal this change.
  write(R"({"threshold_secs": 47})");
  EXPECT_EQ(kept.now().threshold_secs, 47u) << "the same size, written again";
  fs::remove(file_);
  EXPECT_EQ(kept.now(), settings::Settings{});
}

TEST(SettingsPaths, FollowTheEnvironment) {
  env::Fixed given{{"XDG_CONFIG_HOME", "/x/config"}, {"VORN_PROFILE", "work"}};
  EXPECT_EQ(settings::path(given), "/x/config/wendle-work/settings.json");
  EXPECT_EQ(settings::panex_config_path(given), "/x/config/wendle-work/panex.toml");
  // An empty XDG_CONFIG_HOME counts as unset, so the folder falls back to .config under HOME.
  given.set("XDG_CONFIG_HOME", "").set("HOME", "/home/p").unset("VORN_PROFILE");
  EXPECT_EQ(settings::config_dir(given), "/home/p/.config");
  EXPECT_EQ(settings::path(given), "/home/p/.config/wendle/settings.json");
  given.unset("HOME");
  EXPECT_EQ(settings::config_dir(given), ".");
}

TEST(SettingsProviderKey, SetClearAndEmpty) {
  secret_store::MemoryStore store;
  env::Fixed plain;
  ASSERT_TRUE(settings::set_provider_key("sk-1", store, plain));
  EXPECT_EQ(store.get("dev.panex.wendle", "model-provider").value(), "sk-1");
  // Saving an empty key removes the entry. The outer value() is the store call's success; the
  // inner nullopt says no key is held.
  ASSERT_TRUE(settings::set_provider_key("", store, plain));
  EXPECT_EQ(store.get("dev.panex.wendle", "model-provider").value(), std::nullopt);
  // Clearing succeeds with nothing stored, so a caller needn't look first.
  EXPECT_TRUE(settings::clear_provider_key(store, plain));
  EXPECT_TRUE(settings::clear_provider_key(store, plain));
  ASSERT_TRUE(settings::set_provider_key("sk-w", store, env::Fixed{{"VORN_PROFILE", "work"}}));
  EXPECT_EQ(store.get("dev.panex.wendle-work", "model-provider").value(), "sk-w");
}

}  // namespace
