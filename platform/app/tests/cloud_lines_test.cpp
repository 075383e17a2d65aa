// vorn-app's cloud actions in line mode, against a stand-in of the service
// on the app's socket: each typed action sends its one request with the
// right parameters, and the app says what the reply was. Every wait reads
// the app's output or the stand-in's requests until they hold, within a
// limit.
#include "model_world.h"
#include "road_world.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace VornKitTest {
namespace {

const std::string kApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";

// The service as the app finds it: ready, one agent of this Mac with a
// mark, a task that ran on Di duver, a transfer under way, a paired phone
// and a notice of the keeper.
void script(FakeService& service) {
  service.answer("setup.status", {{"state", "ready"}, {"message", "Ready."}});
  service.answer("inbox.list", inboxOf(Json::array({entry("w1", "working")})));
  service.answer("task.list", {{"tasks",
                                {{{"task_id", "cloud:t7"},
                                  {"agent", "cloud:w9"},
                                  {"folder", "/workspace/site"},
                                  {"state", "done"},
                                  {"line", "Done."},
                                  {"changed", 2},
                                  {"undo", false}}}}});
  service.answer("cloud.status",
                 {{"state", "ready"},
                  {"paired", true},
                  {"connected", true},
                  {"marks", {{{"mark_id", "m1"}, {"target", "w1"}, {"project", "site"}, {"state", "ready"}}}},
                  {"transfers",
                   {{{"transfer_id", "x9"},
                     {"direction", "to_cloud"},
                     {"project", "site"},
                     {"phase", "uploading"},
                     {"done_bytes", 10},
                     {"total_bytes", 100}}}},
                  {"devices", {{{"device_id", "p1"}, {"kind", "phone"}, {"name", "Ann's phone"}}}},
                  {"away", {{"notices", {{{"id", "n1"}, {"kind", "moved"}, {"mark_id", "m1"}, {"name", "w1"}}}}}}});
  for (const char* method : {"cloud.mark", "cloud.dismiss_notice", "cloud.cancel_transfer", "cloud.sign_out"})
    service.answer(method, Json::object());
  service.answer("cloud.leaving", {{"away_id", "a1"}, {"moving", {"m1"}}, {"skipped", Json::array()}});
  service.answer("cloud.goodbye", {{"sent", true}, {"held", {"m1"}}});
  service.answer("cloud.bring_back", {{"transfer_id", "x2"}});
  service.answer("cloud.continue", {{"transfer_id", "x3"}});
  service.answer("cloud.send", {{"transfer_id", "x4"}});
  service.refuse("cloud.remove_phone", "not_paired", "That phone isn't paired with Di duver.");
}

class VornAppCloudLines : public ::testing::Test {
 protected:
  VornAppCloudLines() : service_(world_.environment.at("VORN_SOCKET")) {
    script(service_);
    int input[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    typing_ = input[1];
    const int out = ::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto started =
        world_.launcher->launch({kApp, {"--lines", "--poll", "0.2"}, world_.environment, input[0], out}, nullptr);
    ::close(input[0]);
    ::close(out);
    EXPECT_TRUE(started);
    if (started) app_ = *started;
  }
  ~VornAppCloudLines() override {
    // The end of its input quits the app.
    if (typing_ >= 0) ::close(typing_);
    if (app_) app_->waitUntilExit();
  }

  std::string output() const { return world_.dir + "/app.out"; }
  std::string printed() const { return readFile(output()); }
  void type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(typing_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Until the app printed `text` after what it had printed before `line` was typed.
  bool says(const std::string& line, const std::string& text) {
    const auto before = printed().size();
    type(line);
    return eventually([&] { return printed().find(text, before) != std::string::npos; }, kWithin);
  }

  World world_;
  FakeService service_;
  int typing_ = -1;
  std::shared_ptr<VornKit::Child> app_;
};

TEST_F(VornAppCloudLines, EveryCloudActionSendsItsRequestAndSaysTheReply) {
  // Listed once the inbox and the cloud's status were read.
  ASSERT_TRUE(eventually([&] { return printed().find("w1") != std::string::npos; }, kWithin)) << printed();
  ASSERT_TRUE(eventually(
      [&] {
        const auto before = printed().size();
        type("cloud");
        return eventually([&] { return printed().find("remove the phone", before) != std::string::npos; }, kWithin) &&
               printed().find("Mark m1 (w1)", before) != std::string::npos;
      },
      kWithin))
      << printed();
  const std::string listing = printed();
  for (const char* shown :
       {"Transfer x9: Sending site · 10 bytes of 100 bytes · 10%", "Phone p1: Ann's phone", "Notice: "})
    EXPECT_NE(listing.find(shown), std::string::npos) << shown << "\n" << listing;
  ASSERT_TRUE(says("tasks", "cloud:t7")) << printed();
  std::filesystem::create_directories(world_.dir + "/home/bigproj");

  struct Case {
    std::string typed;
    std::string method;
    Json params;  // the keys the request must hold
    std::string said;
  } cases[] = {
      // A folder is typed as in a shell: ~ is the home folder.
      {"cloud send ~/bigproj", "cloud.send", {{"paths", {world_.dir + "/home/bigproj"}}}, "Sending: transfer x4."},
      {"cloud keep w1",
       "cloud.mark",
       {{"target", "w1"}, {"on", true}},
       "w1 keeps going on Di duver when this Mac is off"},
      {"cloud stay w1", "cloud.mark", {{"target", "w1"}, {"on", false}}, "w1 stays on this Mac when it's off."},
      {"cloud unmark m1", "cloud.mark", {{"target", "w1"}, {"on", false}}, "Unmarked w1."},
      {"cloud leaving w1", "cloud.leaving", {{"mark_id", "m1"}}, "Moving w1 to Di duver."},
      {"cloud leaving", "cloud.leaving", {{"mark_id", nullptr}}, "Di duver"},
      {"cloud goodbye lid", "cloud.goodbye", {{"reason", "lid"}}, "Goodbye told: the changes went · holding m1."},
      {"cloud moved-back w1", "cloud.bring_back", {{"project", "site"}, {"mark_id", "m1"}}, "Transfer x2."},
      {"cloud dismiss", "cloud.dismiss_notice", {{"id", "n1"}}, "The notices are dismissed."},
      {"cloud continue w1", "cloud.continue", {{"target", "w1"}, {"kind", "claude"}}, "Transfer x3."},
      {"cloud task-back cloud:t7", "cloud.bring_back", {{"project", "site"}, {"task_id", "t7"}}, "Transfer x2."},
      // A refusal is that action's alone: the next ones say their own words.
      {"cloud remove-phone p1", "cloud.remove_phone", {{"device_id", "p1"}}, "That phone isn't paired with Di duver."},
      {"cloud cancel x9", "cloud.cancel_transfer", {{"transfer_id", "x9"}}, "Cancelled"},
      {"cloud sign-out claude", "cloud.sign_out", {{"kind", "claude"}, {"what", "all"}}, "Signed out on Di duver."},
  };
  for (const auto& c : cases) {
    const auto sent = service_.calls(c.method).size();
    EXPECT_TRUE(says(c.typed, c.said)) << c.typed << "\n" << printed();
    ASSERT_TRUE(eventually([&] { return service_.calls(c.method).size() > sent; }, kWithin)) << c.typed;
    const Json got = service_.calls(c.method)[sent];
    for (const auto& [key, value] : c.params.items()) EXPECT_EQ(got.value(key, Json()), value) << c.typed << " " << key;
  }

  // Mistakes name the action's words, and nothing is sent.
  const auto marks = service_.calls("cloud.mark").size();
  EXPECT_TRUE(says("cloud keep", "“cloud keep” takes <agent>.")) << printed();
  EXPECT_TRUE(says("cloud keep nobody", "No agent “nobody” is listed.")) << printed();
  EXPECT_TRUE(says("cloud goodbye nap", "“cloud goodbye” takes one of sleep, lid, shutdown, logout, not “nap”."))
      << printed();
  EXPECT_EQ(service_.calls("cloud.mark").size(), marks);
  const auto cancels = service_.calls("cloud.cancel_transfer").size();
  EXPECT_TRUE(says("cloud cancel 0000", "No transfer “0000” is under way: cloud lists them.")) << printed();
  EXPECT_EQ(service_.calls("cloud.cancel_transfer").size(), cancels);

  // The command list names every action; a name that isn't one says where they are.
  EXPECT_TRUE(says("?", "cloud remove-phone <device id>")) << printed();
  EXPECT_TRUE(says("cloud 26 p1", "No cloud action “26”: help cloud lists them.")) << printed();
}

}  // namespace
}  // namespace VornKitTest
