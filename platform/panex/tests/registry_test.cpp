#include "registry.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace panex {
namespace {

using namespace std::chrono_literals;

// A pane whose program neither draws nor is typed into is not looked at
// on the server's ticks, and with nothing else to do the server needs no
// clock at all: an idle pane costs nothing. Typing into it, or its
// output, has it looked at again.
TEST(PanexRegistry, AQuietPaneIsLeftAloneUntilItIsStirred) {
  Registry registry(Settings{.socket_path = "/nonexistent/panex.sock", .shell = "/bin/sh"});
  const auto opened = Clock::now();
  auto made = registry.handle("workspace.create", {{"cwd", "/"}}, opened);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(made));
  const std::string pane = std::get<nlohmann::json>(made)["root_pane"]["pane_id"];
  EXPECT_FALSE(registry.resting()) << "a pane that just opened is looked at";
  ASSERT_EQ(registry.stirred().size(), 1u);

  registry.tick(opened + 1h);
  EXPECT_TRUE(registry.resting()) << "quiet since it opened";
  EXPECT_TRUE(registry.stirred().empty());

  registry.handle("pane.send_text", {{"pane_id", pane}, {"text", "exit"}}, opened + 1h);
  EXPECT_FALSE(registry.resting()) << "typed into";
  registry.tick(opened + 2h);
  EXPECT_TRUE(registry.resting());

  // The shell's prompt, taken in as the server's loop takes output.
  Pane& only = *registry.panes().front();
  pollfd fd{only.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 10'000), 1) << "the shell never drew";
  ASSERT_TRUE(only.pump());
  EXPECT_FALSE(registry.resting()) << "its program drew";
  registry.end_all(true);
}

// The listings are written as text: each record reads back as the values
// it was made from, a folder's name that needs escapes included, the
// one-pane reply has the same record, and a second pane's record follows
// the first in one list.
TEST(PanexRegistry, AListingReadsBackAsThePanesValues) {
  char made_dir[] = "/tmp/panex-registry-XXXXXX";
  ASSERT_NE(mkdtemp(made_dir), nullptr);
  const std::filesystem::path folder = std::filesystem::path(made_dir) / "say \"hi\" \\ caf\u00e9\ttab";
  std::filesystem::create_directory(folder);
  Registry registry(Settings{.socket_path = "/nonexistent/panex.sock", .shell = "/bin/sh"});
  const auto now = Clock::now();
  auto made = registry.handle("workspace.create", {{"cwd", folder.string()}}, now);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(made));
  const auto reply = std::get<nlohmann::json>(made);
  const std::string pane = reply["root_pane"]["pane_id"];

  const auto read = [&](const std::string& method, const nlohmann::json& params) {
    auto outcome = registry.handle(method, params, now);
    EXPECT_TRUE(std::holds_alternative<Text>(outcome)) << method;
    return std::holds_alternative<Text>(outcome) ? nlohmann::json::parse(std::get<Text>(outcome).json)
                                                 : nlohmann::json();
  };
  const auto listed = read("pane.list", nlohmann::json::object());
  ASSERT_EQ(listed["panes"].size(), 1u) << listed;
  const auto record = listed["panes"][0];
  EXPECT_EQ(record["pane_id"], pane);
  EXPECT_EQ(record["cwd"], folder.string());
  EXPECT_EQ(record["workspace_id"], reply["workspace"]["workspace_id"]);
  EXPECT_TRUE(record["pid"].is_number_integer() && record["pid"] > 0) << record;
  EXPECT_TRUE(record["width"].is_number_integer() && record["height"].is_number_integer()) << record;
  EXPECT_FALSE(record.contains("agent")) << "a shell is no agent";
  EXPECT_EQ(read("pane.get", {{"pane_id", pane}})["pane"], record);
  EXPECT_EQ(read("agent.list", nlohmann::json::object()), (nlohmann::json{{"agents", nlohmann::json::array()}}));

  auto other = registry.handle("workspace.create", {{"cwd", std::string(made_dir)}}, now);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(other));
  const std::string second = std::get<nlohmann::json>(other)["root_pane"]["pane_id"];
  const auto both = read("pane.list", nlohmann::json::object());
  ASSERT_EQ(both["panes"].size(), 2u) << both;
  EXPECT_EQ(both["panes"][0], record);
  EXPECT_EQ(both["panes"][1], read("pane.get", {{"pane_id", second}})["pane"]);
  EXPECT_EQ(both["panes"][1]["cwd"], std::string(made_dir));
  registry.end_all(true);
  std::filesystem::remove_all(made_dir);
}

}  // namespace
}  // namespace panex
