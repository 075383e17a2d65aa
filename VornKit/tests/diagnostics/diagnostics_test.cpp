// The diagnostics report: its layout byte for byte, the scrubbing of log
// lines, the names hidden and the words for each state.
#include "vornkit/diagnostics/diagnostics.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "vornshared/words/unicode_text.h"

#include "model_world.h"

namespace {

namespace D = VornKit::Diagnostics;
using VornKit::DiagnosticsFacts;

TEST(Diagnostics, ReportByteForByte) {
  DiagnosticsFacts facts{.appVersion = "1.4",
                         .appBuild = "812",
                         .debugBuild = true,
                         .macOS = "Version 14.5 (Build 23F79)",
                         .chip = "Apple M2",
                         .model = "Mac14,2",
                         .panex = "0.9.5, Vorn's own copy",
                         .core = "running",
                         .agents = {{"Claude Code", "2.1.3", "ready"}, {"Codex", std::nullopt, "signed_out"}},
                         .running = {{"Codex", 1}, {"Claude Code", 2}},
                         .phones = 1,
                         .cloud = "not set up",
                         .voiceKey = "fn",
                         .problems = {"Error: cannot open [path]", "watcher: stopped watching (×3)"}};
  auto at = *VornShared::dateFromText("2025-03-04T09:05:07.900Z");
  EXPECT_EQ(D::report(facts, at),
            "Vorn diagnostics\n"
            "Made 2025-03-04T09:05:07Z. Nothing here was sent anywhere; you choose where to paste it.\n"
            "\n"
            "Vorn: 1.4 (812), debug build\n"
            "macOS: Version 14.5 (Build 23F79)\n"
            "Mac: Apple M2 (Mac14,2)\n"
            "panex: 0.9.5, Vorn's own copy\n"
            "Vorn's core: running\n"
            "Vorn Cloud: not set up\n"
            "iPhones paired: 1\n"
            "Voice key: fn\n"
            "\n"
            "Agents on this Mac:\n"
            "  Claude Code: 2.1.3, ready\n"
            "  Codex: signed out\n"
            "Agents Vorn is watching: Claude Code 2, Codex 1\n"
            "\n"
            "Recent problems Vorn's core logged:\n"
            "  Error: cannot open [path]\n"
            "  watcher: stopped watching (×3)\n");
  DiagnosticsFacts empty{.appVersion = "unknown", .appBuild = "unknown"};
  auto text = D::report(empty, at);
  EXPECT_NE(text.find("Vorn: unknown (unknown)\n"), std::string::npos);
  EXPECT_NE(text.find("Agents on this Mac:\n  none reported\nAgents Vorn is watching: none\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("Recent problems Vorn's core logged:\n  none\n"));
}

TEST(Diagnostics, Scrubbing) {
  const std::vector<std::string> names{"alice", "Alice Smith", "alices-mac.local", "my-shop", "code"};
  struct Case {
    const char *line, *scrubbed;
  };
  const Case cases[] = {
      {"Error: cannot open /Users/alice/work/shop/config.json", "Error: cannot open [path]"},
      {"failed for \"three quoted words\"", "failed for [words]"},
      {"failed for 'one' and `two` and \u201cthree\u201d and \u2018four\u2019 and \u00abfive\u00bb",
       "failed for [words] and [words] and [words] and [words] and [words]"},
      {"alice's build failed", "[name]'s build failed"},
      {"ALICE SMITH failed", "[name] failed"},
      {"malice failed", "malice failed"},
      {"code failed in my-shop", "code failed in [name]"},
      {"fetch https://example.test/a?b failed", "fetch [url] failed"},
      {"mail bob@example.org failed", "mail [email] failed"},
      {"key sk-ant-abcdefgh failed, ghp_1234567 too", "key [key] failed, [key] too"},
      {"can't read settings.json", "can't read [file]"},
      {"run 123e4567-e89b-12d3-a456-426614174000 failed", "run [id] failed"},
      {"token abcdefghij0123456789xyz failed", "token [id] failed"},
      {"hash deadbeefcafe0 failed", "hash [id] failed"},
      {"moved cloud:w1 failed", "moved [id] failed"},
      {"connect 192.168.1.20:8443 refused", "connect [address] refused"},
      {"connect 10.0.0.1 refused", "connect [address] refused"},
      {"connect [fe80::1]:443 refused", "connect [address] refused"},
      {"connect fe80::1ff:fe23:4567:890a refused", "connect [address] refused"},
      {"connect 2001:0db8:0000:0000:0000:ff00:0042:8329 refused", "connect [address] refused"},
      {"connect db.internal:5432 refused", "connect [address] refused"},
      {"timed out at 09:05 again", "timed out at 09:05 again"},
      {"on alices-mac failed", "on [name] failed"},
      {"  padded error\t", "padded error"},
      // Secrets named as such, a key of letters alone, a code read out.
      {"start failed: VORN_MACHINE_TOKEN=vmt.abc123 HOME=x", "start failed: VORN_MACHINE_TOKEN=[key] HOME=x"},
      {"export db_password=hunter two failed", "export db_password=[key] two failed"},
      {"sent Authorization: Bearer abc.def-ghi, refused", "sent Authorization: [key] refused"},
      {"header authorization:basic dXNlcjpwdw== refused", "header authorization: [key] refused"},
      {"key abcdefghijklmnopqrstuvwxyzABCDEF failed", "key [id] failed"},
      {"a thirtyoneletterwordisnotakeyy failed", "a thirtyoneletterwordisnotakeyy failed"},
      {"pairing failed: Code 482913", "pairing failed: Code [code]"},
      {"code failed after 3 tries", "code failed after 3 tries"},
  };
  for (const auto& c : cases) EXPECT_EQ(D::scrub(c.line, names), c.scrubbed) << c.line;
  // Each call hides its own names, whatever the call before it hid.
  EXPECT_EQ(D::scrub("alice and bob failed", {"bob"}), "alice and [name] failed");
  EXPECT_EQ(D::scrub("alice and bob failed", names), "[name] and bob failed");
}

TEST(Diagnostics, LongLinesAreCut) {
  std::string line = "error";
  while (line.size() < 300) line += " xxx";
  auto got = D::scrub(line, {});
  EXPECT_EQ(VornShared::graphemes(got).size(), 160u);
  EXPECT_TRUE(got.ends_with("x\u2026"));
  // A line past the scrubbing limit ends at a word, and never shows half a secret.
  std::string huge;
  while (huge.size() < 5000) huge += "error word ";
  huge += "sk-abcdefghijkl";
  auto cut = D::scrub(huge, {});
  EXPECT_EQ(cut.find("sk-"), std::string::npos);
  EXPECT_TRUE(cut.ends_with("\u2026"));
}

// Lines of the shapes that make a rule fail at every place of a long run:
// each is cut at a word before the rules read it, so the report of 16 such
// lines is made at once, and what is cut never shows.
TEST(Diagnostics, LongRunsAreCutBeforeTheRules) {
  const std::string shapes[] = {std::string(4000, 'a'), std::string(4000, '1'), std::string(4000, '\''),
                                std::string(4000, '"'), std::string(4000, '@'), std::string(4000, ':')};
  std::string log;
  for (int i = 0; i < 16; ++i) {
    std::string run;
    while (run.size() < 4000) run += i % 2 ? "a-" : "1.";
    log += fmt::format("error {} {}\n", i, i < 10 ? run : shapes[i - 10]);
  }
  auto got = D::problems(log, {"alice"}, D::problemLines);
  ASSERT_EQ(got.size(), 8u);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i - 8)], fmt::format("error {}\u2026", i));
  const std::string line = "error at " + std::string(600, '/') + " " + std::string(600, '@');
  EXPECT_EQ(D::scrub(line, {}), "error at\u2026");
}

TEST(Diagnostics, Problems) {
  std::string log =
      "fine line\n"
      "Error: disk\r\n"
      "Error: disk\n"
      "\n"
      "Error: disk\n"
      "other FAILED\n"
      "Error: disk\n";
  EXPECT_EQ(D::problems(log, {}, 8),
            (std::vector<std::string>{"Error: disk (\u00d73)", "other FAILED", "Error: disk"}));
  std::string many;
  for (int i = 0; i < 12; ++i) many += "timeout number " + std::to_string(i) + "\n";
  auto last = D::problems(many, {}, D::problemLines);
  ASSERT_EQ(last.size(), 8u);
  EXPECT_EQ(last.front(), "timeout number 4");
  EXPECT_EQ(last.back(), "timeout number 11");
  EXPECT_TRUE(D::problems("", {}, 8).empty());
}

TEST(Diagnostics, NamesToHide) {
  auto e = VornKitTest::entry("w1");
  e["title"] = "Fix tests";
  e["cwd"] = "/Users/alice/code/my-shop";
  e["root"] = "/Users/alice/code";
  e["label"] = "w1 label";
  auto names = D::names({VornKitTest::decoded(e)}, {"cloudy"}, "alice", "Alice Smith", "mac.local");
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "Alice Smith", "mac.local", "mac", "cloudy", "w1", "w1 label",
                                             "Fix tests", "alice", "code", "my-shop", "alice", "code"}));
}

TEST(Diagnostics, Words) {
  using S = VornKit::CoreSupervisor::State;
  EXPECT_EQ(D::core({S::running{true}}), "running");
  EXPECT_EQ(D::core({S::running{false}}), "running, started outside the app");
  EXPECT_EQ(D::core({S::failed{"boom"}}), "failed to start");
  EXPECT_EQ(D::core({S::idle{}}), "not looked for yet");
  EXPECT_EQ(D::core({S::restarting{}}), "restarting");
  using F = VornKit::PanexFound;
  EXPECT_EQ(D::panex({F::yours{"/p", "0.9.3"}}), "0.9.3, the user's own");
  EXPECT_EQ(D::panex({F::vorns{"/p", "latest"}}), "unknown version, Vorn's own copy");
  EXPECT_EQ(D::panex({F::none{"0.8.0"}}), "0.8.0 found, not a version Vorn runs");
  EXPECT_EQ(D::panex({F::none{"weird"}}), "not installed");
  EXPECT_EQ(D::panex({F::none{}}), "not installed");
  EXPECT_EQ(D::cloud(D::CloudFacts{"none"}), "not set up");
  EXPECT_EQ(D::cloud(D::CloudFacts{"setting_up", false, "1.2.0 (x)", "eu-west-1"}),
            "setting up, not connected, machine 1.2.0");
  EXPECT_EQ(D::cloud(D::CloudFacts{"running", true, "latest", "fra"}), "running, connected, fra");
  EXPECT_EQ(D::cloud(std::nullopt), "not looked at yet");
  EXPECT_EQ(D::cleanedVersion("2.1.3 (Claude Code)"), "2.1.3");
  EXPECT_EQ(D::cleanedVersion("latest"), std::nullopt);
  EXPECT_EQ(D::cleanedVersion(std::string(30, '1')), std::nullopt);
  EXPECT_EQ(D::cleanedVersion("v0.46.0-beta"), "v0.46.0-beta");
}

TEST(Diagnostics, LogTail) {
  VornSharedTest::TempFolder folder;
  auto path = folder.path() + "/core.log";
  EXPECT_EQ(D::readLogTail(path), "");
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(70'000, 'a') << "\nlast \xff line\n";
  }
  auto tail = D::readLogTail(path);
  EXPECT_EQ(tail.size(), 65'536u - 1 + 3);  // the bad byte became U+FFFD
  EXPECT_TRUE(tail.ends_with("last \uFFFD line\n"));
}

TEST(Diagnostics, ModelGathersTheFacts) {
  VornKitTest::ModelWorld world;
  auto e = VornKitTest::entry("w1");
  e["kind"] = "codex";
  world.list(nlohmann::json::array({e, VornKitTest::entry("w2"), VornKitTest::entry("w3")}));
  world.service.answer("agents.setup", {{"agents", nlohmann::json::array({{{"kind", "codex"},
                                                                           {"name", "Codex"},
                                                                           {"step", "signed_out"},
                                                                           {"version", "latest"},
                                                                           {"command", "c"}}})}});
  std::optional<std::string> report;
  world.model->diagnosticsModel().diagnostics(2, *VornShared::dateFromText("2025-03-04T09:05:07Z"),
                                              [&](std::string text) { report = std::move(text); });
  world.main.drain();
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("  Codex: signed out\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("Agents Vorn is watching: Claude Code 2, Codex 1\n"), std::string::npos);
  EXPECT_NE(report->find("iPhones paired: 2\n"), std::string::npos);
  EXPECT_NE(report->find("Vorn's core: not looked for yet\n"), std::string::npos);
  EXPECT_NE(report->find("Recent problems Vorn's core logged:\n  none\n"), std::string::npos);

  world.service.refuse("agents.setup", "busy", "no");
  report.reset();
  world.model->diagnosticsModel().diagnostics(0, {}, [&](std::string text) { report = std::move(text); });
  world.main.drain();
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("Agents on this Mac:\n  none reported\n"), std::string::npos);
}

}  // namespace
