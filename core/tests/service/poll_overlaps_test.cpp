// The "overlaps" of the app's poll: the agents at work or waiting on the
// person, their files from their transcripts and waiting questions, links
// resolved, and the pair's id kept from one poll to the next.
#include <gtest/gtest.h>

#include <filesystem>

#include "elsewhere/elsewhere.h"
#include "support/service_answer_fixture.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using service_test::Served;

std::string edit_line(const std::string& id, const std::string& file) {
  return R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":")" + id +
         R"(","name":"Edit","input":{"file_path":")" + file + "\"}}]}}\n";
}
std::string result_line(const std::string& id) {
  return R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
         R"(","is_error":false}]}})"
         "\n";
}

// Two Claude Code agents outside the pane servers whose transcripts edit
// one file, one through a link to the project's folder.
struct Overlapping : Served {
  Overlapping() {
    fs::create_directories(app() / ".git");
    std::ofstream(app() / "cart.c") << "int total;\n";
    fs::create_directory_symlink(app(), real() / "shortcut");
    panex_test::write_file(real() / "one.jsonl", edit_line("1", (real() / "shortcut/cart.c").string()));
    panex_test::write_file(real() / "two.jsonl", edit_line("7", "cart.c") + result_line("7"));
  }
  ~Overlapping() { elsewhere::update(*inbox, {}, {}); }
  fs::path real() const { return fs::canonical(fake.dir()); }
  fs::path app() const { return real() / "shop"; }
  elsewhere::Found outside(std::uint32_t pid, const fs::path& transcript,
                           panex::AgentState state = panex::AgentState::Working) {
    return {.started = "Mon Dec 1 10:00:0" + std::to_string(pid % 10) + " 2025",
            .cwd = app().string(),
            .session_id = "s" + std::to_string(pid),
            .transcript = transcript,
            .kind = "claude",
            .pid = pid,
            .state = state};
  }
  Json overlaps() { return service::inbox_list(service, Json::object())["overlaps"]; }
};

std::string words(const std::string& other, const std::string& files, const std::string& pronoun) {
  return "Your user asks, through Vorn: " + other + ", another agent on this Mac, is editing " + files +
         " at the same time as you. Don't change " + pronoun +
         " again until your user says so. Carry on with anything else; if you can't, stop and say why.";
}

TEST(PollOverlaps, TwoTranscriptsMeetThroughALink) {
  Overlapping o;
  elsewhere::update(*o.inbox, {o.outside(11, o.real() / "one.jsonl"), o.outside(12, o.real() / "two.jsonl")}, {});
  const Json found = o.overlaps();
  ASSERT_EQ(found.size(), 1u) << found;
  const std::string id = found[0]["id"];
  // Both are named after their folder: "shop" (through the link) and "shop-2".
  EXPECT_EQ(found[0], (Json{{"id", id},
                            {"agents", {"shop", "shop-2"}},
                            {"files", {{{"name", "cart.c"}, {"path", "cart.c"}}}},
                            {"pending", {"shop"}},
                            {"wait",
                             {{{"agent", "shop"}, {"words", words("shop-2", "cart.c", "it")}},
                              {{"agent", "shop-2"}, {"words", words("shop", "cart.c", "it")}}}}}));
  EXPECT_EQ(o.overlaps()[0]["id"], id) << "the same pair keeps its id";

  // An agent that is neither working nor waiting on the person is left out.
  elsewhere::update(
      *o.inbox, {o.outside(11, o.real() / "one.jsonl"), o.outside(12, o.real() / "two.jsonl", panex::AgentState::Idle)},
      {});
  EXPECT_EQ(o.overlaps(), Json::array());
}

TEST(PollOverlaps, AWaitingQuestionTakesPartWithoutATranscript) {
  Overlapping o;
  elsewhere::update(*o.inbox, {o.outside(12, o.real() / "two.jsonl")}, {});
  question::Question asking = inbox_fixture::asking();
  asking.command.reset();
  asking.file = "~/shop/cart.c";
  auto agent = inbox_fixture::agent("%1", "cleo", panex::AgentState::Blocked, "codex", "/nowhere");
  o.inbox->with([&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, agent, asking); });
  const Json found = o.overlaps();
  ASSERT_EQ(found.size(), 1u) << found;
  EXPECT_EQ(found[0]["agents"], (Json{"cleo", "shop"}));
  EXPECT_EQ(found[0]["pending"], (Json{"cleo"}));
  // Shown from cleo's side: outside its folder, under the home folder.
  EXPECT_EQ(found[0]["files"], (Json{{{"name", "cart.c"}, {"path", "~/shop/cart.c"}}}));
  EXPECT_EQ(found[0]["wait"][1]["words"], words("cleo", "cart.c", "it")) << "relative to shop's own folder";
}

}  // namespace
