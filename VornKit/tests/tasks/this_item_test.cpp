/*
 * Checks how a task's text, the item in front and dropped URLs become paths, and whether a result
 * is opened or just revealed. Reads of the front item are shared: a FrontAsk is started once, and
 * its waiters either give up at a limit with within or stay until the answer or a cancel with
 * finally. The fixture drives such reads by moving a fake clock and then draining the main queue,
 * in that order, since callbacks are handed over there. Faked items come from environment values
 * passed in, so the process's own environment isn't touched. The dropped and open cases use real
 * files in a temporary folder, because their answers depend on what exists on disk.
 */
#include "vornkit/tasks/this_item.h"

#include "fake_clock.h"
#include "temp_folder.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace VornKitTest {
namespace {

using VornKit::FrontPlace;
using VornKit::TaskOpen;
using VornKit::This;

// Words match whole and without regard to case, so "thistle" doesn't count but "this-one" and
// "readme.this" do. The French "ce" is ambiguous alone and needs a fitting noun after it: "ce
// fichier" counts, "ce matin" doesn't. A no-break space or an underscore separates words too, and
// "ça" needs its cedilla, in either Unicode form, as plain "ca" is refused.
TEST(This, SaidInEnglishAndFrench) {
  const std::pair<const char*, bool> rows[] = {
      {"fix this", true},
      {"THESE tests fail", true},
      {"Corrige ÇA vite", true},
      {"corrige ca vite", false},
      {"Corrige c\u0327a", true},  // the cedilla as its own mark
      {"regarde ceci", true},
      {"et cela aussi", true},
      {"ouvre ce fichier", true},
      {"Cette image est floue", true},
      {"ces photos", true},
      {"cet projet", true},
      {"ce matin", false},
      {"fais ce", false},
      {"this-one please", true},
      {"see readme.this", true},
      {"thistle", false},
      {"it's done", false},
      {"", false},
      {"ce\u00a0dossier", true},
      {"ce_fichier", true},
  };
  for (auto [text, said] : rows) EXPECT_EQ(This::said(text), said) << text;
}

// The flag says whether the path is itself a folder. A file gives its parent, a folder gives
// itself.
TEST(This, FolderAndName) {
  EXPECT_EQ((This{"/src/site/a.txt", false}.folder()), "/src/site");
  EXPECT_EQ((This{"/src/site", true}.folder()), "/src/site");
  EXPECT_EQ((This{"/src/site/a.txt", false}.name()), "a.txt");
}

class FrontTest : public ::testing::Test {
 protected:
  VornKit::Around around() { return {main, background, clock}; }
  template <class T>
  std::optional<std::optional<T>> waitWithin(const std::shared_ptr<VornKit::FrontAsk<T>>& ask,
                                             VornKit::Duration limit) {
    // Empty outside means nobody was answered yet; empty inside means the answer was "nothing".
    // Tests compare both levels, so a late callback can't pass for an empty answer.
    std::optional<std::optional<T>> got;
    ask->within(limit, [&](std::optional<T> value) { got = std::move(value); });
    clock->advance(0.0);  // what is due now, as a real clock's timers would
    main.drain();
    return got;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background{0};
};

TEST_F(FrontTest, FakeThis) {
  auto ask = [&](const char* value) {
    VornShared::Environment environment;
    if (value) environment["VORN_FAKE_THIS"] = value;
    return waitWithin(This::ask(around(), environment), VornKit::seconds(1));
  };
  // The trailing slash is what marks the faked path as a folder. It stays in the path, as the
  // expected value shows.
  EXPECT_EQ(ask("/src/site/"), std::optional<std::optional<This>>(This{"/src/site/", true}));
  EXPECT_EQ(ask("/src/site/a.txt"), std::optional<std::optional<This>>(This{"/src/site/a.txt", false}));
  EXPECT_EQ(ask(""), std::optional<std::optional<This>>(std::in_place));
  EXPECT_EQ(ask(nullptr), std::optional<std::optional<This>>(std::in_place))
      << "nothing to read here without the switch";
}

TEST_F(FrontTest, FakeFrontWithADelay) {
  VornShared::Environment environment{{"VORN_FAKE_FRONT", "/src/site/a.txt"}, {"VORN_FAKE_FRONT_DELAY", "250"}};
  auto read = FrontPlace::ask(around(), environment);
  std::optional<std::optional<FrontPlace>> early, late;
  read->within(FrontPlace::patience / 2, [&](auto value) { early = value; });
  read->finally([&](auto value) { late = value; });
  // The delay is 250 ms, so this step has to land past half the patience but before 0.25 s: the
  // limited waiter has given up while the read is still going. The next step brings the total to
  // 0.251 s and the answer arrives.
  clock->advance(0.151);
  main.drain();
  EXPECT_EQ(early, std::optional<std::optional<FrontPlace>>(std::in_place)) << "gave up at its limit";
  EXPECT_FALSE(late);
  // A waiter that gives up doesn't end the read, so the other waiter still gets its answer.
  EXPECT_FALSE(read->isFinished());
  clock->advance(0.1);
  main.drain();
  EXPECT_EQ(late, std::optional<std::optional<FrontPlace>>(FrontPlace{"/src/site/a.txt", true}));
  EXPECT_TRUE(read->isFinished());
  EXPECT_EQ(waitWithin(read, VornKit::seconds(0)),
            std::optional<std::optional<FrontPlace>>(FrontPlace{"/src/site/a.txt", true}))
      << "a finished read answers at once";
}

TEST_F(FrontTest, FakeFrontThatNeverAnswers) {
  VornShared::Environment environment{{"VORN_FAKE_FRONT", "/src/"}, {"VORN_FAKE_FRONT_DELAY", "never"}};
  auto read = FrontPlace::ask(around(), environment);
  std::optional<std::optional<FrontPlace>> within, finally;
  read->within(FrontPlace::patience, [&](auto value) { within = value; });
  auto waiter = read->finally([&](auto value) { finally = value; });
  clock->advance(3600.0);
  main.drain();
  EXPECT_EQ(within, std::optional<std::optional<FrontPlace>>(std::in_place));
  EXPECT_FALSE(finally) << "finally waits until cancelled";
  read->cancel(waiter);
  // Cancelling answers the waiter with nothing straight away: there is no drain between the cancel
  // and this check.
  EXPECT_EQ(finally, std::optional<std::optional<FrontPlace>>(std::in_place));
  read->cancel(waiter);  // resumed once only
}

TEST_F(FrontTest, DelayMustBeAWholeNumber) {
  // Nothing is trimmed or partly parsed. If "250ms" were read as 250, the answer would still be
  // pending, because waitWithin moves the clock by zero, and the outer optional would be empty.
  for (const char* delay : {" 250", "250ms", "", "-5"}) {
    VornShared::Environment environment{{"VORN_FAKE_FRONT", "/src/"}, {"VORN_FAKE_FRONT_DELAY", delay}};
    EXPECT_EQ(waitWithin(FrontPlace::ask(around(), environment), VornKit::seconds(0.001)),
              std::optional<std::optional<FrontPlace>>(FrontPlace{"/src/", false}))
        << "no wait for '" << delay << "'";
  }
}

TEST_F(FrontTest, ARealReadIsSharedByItsWaiters) {
  int reads = 0;
  auto read = VornKit::FrontAsk<int>::reading(around(), [&]() -> std::optional<int> { return ++reads; });
  std::vector<std::optional<int>> got;
  read->within(VornKit::seconds(1), [&](auto value) { got.push_back(value); });
  read->finally([&](auto value) { got.push_back(value); });
  main.drain();
  // Moves past the one second limit after both waiters have their answer. The expired timer must
  // not call the first one again, which would put a third entry in the list.
  clock->advance(2.0);
  main.drain();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(got, (std::vector<std::optional<int>>{1, 1})) << "the timer after the answer resumes nobody again";
}

// URLs are tried in order and those that aren't existing local files are passed over, so a web
// address or a missing file doesn't stop the search. Percent escapes are decoded before the disk
// is asked, which turns my%20file.txt into the real name. The host may be absent or localhost, and
// a bare path without the file scheme doesn't count.
TEST(FrontPlaceDropped, TheFirstExistingFileURL) {
  VornSharedTest::TempFolder folder;
  folder.write("my file.txt", "x");
  auto dir = folder.path();
  EXPECT_EQ(FrontPlace::dropped({"https://example.invalid/x", "file://" + dir}), (FrontPlace{dir, false}));
  EXPECT_EQ(FrontPlace::dropped({"file://" + dir + "/gone", "file://" + dir + "/my%20file.txt"}),
            (FrontPlace{dir + "/my file.txt", true}));
  EXPECT_EQ(FrontPlace::dropped({"file://localhost" + dir}), (FrontPlace{dir, false}));
  EXPECT_EQ(FrontPlace::dropped({"file://elsewhere" + dir, dir, "not a url"}), std::nullopt);
  EXPECT_EQ(FrontPlace::dropped({}), std::nullopt);
}

TEST(TaskOpenDecide, RealFiles) {
  VornSharedTest::TempFolder folder;
  auto at = [&](const std::string& name) { return folder.path() + "/" + name; };
  folder.write("NOTES.TXT", "notes");
  folder.write("run.SH", "echo hi");
  folder.write("tool", "#!/bin/sh\n");
  ::chmod(at("tool").c_str(), 0755);
  folder.write("photo.png", "png");
  folder.write("app.desktop", "[Desktop Entry]");
  folder.write("thing.AppImage", "elf");
  folder.write("setup.deb", "deb");
  std::filesystem::create_directories(at("Some.app/Contents"));
  std::filesystem::create_directories(at("plain folder"));
  // Neither link's name has an extension, so the answer has to come from the target: one leads to
  // a script and is revealed, the other to a text file and is opened.
  std::filesystem::create_symlink(at("run.SH"), at("link"));
  std::filesystem::create_symlink(at("NOTES.TXT"), at("notes-link"));
  ::mkfifo(at("pipe").c_str(), 0600);

  using How = TaskOpen::How;
  // What could run or install is revealed instead of opened. The extension counts in either case,
  // as run.SH shows, and tool has none but carries the execute bit. A folder is opened unless it
  // is an app bundle, a named pipe is revealed, and a missing path is left as open.
  const std::pair<const char*, How> rows[] = {
      {"NOTES.TXT", How::open},     {"photo.png", How::open},        {"plain folder", How::open},
      {"run.SH", How::reveal},      {"tool", How::reveal},           {"Some.app", How::reveal},
      {"app.desktop", How::reveal}, {"thing.AppImage", How::reveal}, {"setup.deb", How::reveal},
      {"link", How::reveal},        {"notes-link", How::open},       {"pipe", How::reveal},
      {"missing.txt", How::open},
  };
  for (auto [name, how] : rows) EXPECT_EQ(TaskOpen::decide(at(name)).how, how) << name;
  // The expected path is resolved as well, because the temporary folder may itself be reached
  // through a link.
  EXPECT_EQ(TaskOpen::decide(at("notes-link")).path, std::filesystem::canonical(at("NOTES.TXT")).string())
      << "the decision holds the resolved path";
}

}  // namespace
}  // namespace VornKitTest
