/*
 * Checks that a DesktopNotifier hands notices to the notify-send it finds on PATH, or writes them
 * to its log callback when there is none. A shell script takes the program's place and appends its
 * arguments to a file. The program runs as a process of its own, so the test waits for the file to
 * reach the expected text.
 */
#include "vornkit/attention/desktop_notifier.h"

#include "eventually.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using VornKit::DesktopNotifier;
using VornKit::Notice;
using VornKit::NoticeStep;
using VornKitTest::eventually;

TEST(DesktopNotifierTest, NoticesGoToNotifySendWithoutTerminalCodes) {
  VornSharedTest::TempFolder folder;
  // A bar after each argument and a line break after each call keep the argument borders visible.
  // OUT reaches the script only through the environment given to the notifier.
  auto script = folder.write("bin/notify-send",
                             "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$OUT\"\n"
                             "echo >> \"$OUT\"\n");
  chmod(script.c_str(), 0755);
  std::vector<std::string> logged;
  // The first folder on PATH doesn't have the program, so the search has to go on to the second.
  DesktopNotifier sink({{"PATH", "/nowhere:" + folder.path() + "/bin"}, {"OUT", folder.path() + "/out"}},
                       VornKit::spawnLauncher(), [&](const std::string& line) { logged.push_back(line); });
  ASSERT_EQ(sink.program(), folder.path() + "/bin/notify-send");
  EXPECT_TRUE(sink.notifies());
  sink.apply({NoticeStep::remove("yours:b"),
              NoticeStep::post(Notice{.agent = "yours:a", .title = "a needs you", .body = "Run \x1b[31mrm\x1b[0m?"})});
  // The removal adds no line. Only the escape byte is dropped from the body; the printable "[31m"
  // stays. The "--" ends the options, so a title or body can begin with a dash.
  std::string want =
      "--app-name=Vorn|--hint=string:x-canonical-private-synchronous:yours:a|--|a needs you|Run [31mrm[0m?|\n";
  EXPECT_TRUE(eventually([&] { return folder.read("out") == want; })) << folder.read("out");
  sink.tell("A question led to changes", "-n", "talk.t1", std::nullopt);
  EXPECT_TRUE(eventually([&] { return folder.read("out").ends_with("--|A question led to changes|-n|\n"); }))
      << "a text that looks like an option stays a text";
  EXPECT_TRUE(logged.empty());
}

TEST(DesktopNotifierTest, WithoutNotifySendEachNoticeIsOneLogLine) {
  VornSharedTest::TempFolder folder;
  std::vector<std::string> logged;
  DesktopNotifier sink({{"PATH", folder.path()}}, VornKit::spawnLauncher(),
                       [&](const std::string& line) { logged.push_back(line); });
  EXPECT_FALSE(sink.program());
  // The bell character is taken out of log lines too, and the removal logs nothing, which leaves
  // two lines for three steps.
  sink.apply({NoticeStep::post(Notice{.agent = "yours:a", .title = "a needs you", .body = "Allow?\x07"}),
              NoticeStep::remove("yours:a")});
  sink.remind("Ready to push", "app", "work.1", "t1");
  EXPECT_EQ(logged,
            (std::vector<std::string>{"notification: a needs you: Allow?", "notification: Ready to push: app"}));
}

}  // namespace
