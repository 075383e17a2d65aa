// vorn-phone --web run for real, in a folder of its own, paired with the
// Mac room over the relay stand-in on loopback, its page opened in
// headless Chromium through chromedriver: the Mac's question shows as a
// card, a click on its answer is signed and reaches the core once, and the
// page at 390×844 is saved beside the build (web_test_output/). Requests
// from elsewhere (another Host, no token, other methods) are refused.
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"

#include "common/base64.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VornSharedTest;
using namespace std::chrono_literals;

const std::string kPhone = std::string(VORN_BUILD_DIR) + "/platform/phone/vorn-phone";
const std::string kChromium = "/usr/bin/chromium";
const std::string kDriver = "/usr/bin/chromedriver";

// A program with a pipe on each side, its HOME in `folder`; ended when the test is done.
class Program {
 public:
  Program(const std::string& folder, const std::string& path, std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      setenv("HOME", folder.c_str(), 1);
      setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Program() {
    close(in_);
    int status = 0;
    // Closed input ends vorn-phone; anything still running (the browser) is ended with its group.
    for (int tries = 0; tries < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(10'000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    close(out_);
  }
  void endGroup() { kill(-pid_, SIGTERM); }

  void say(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Lines until one that holds `part`, which it gives; none within 60 s.
  std::optional<std::string> until(const std::string& part) {
    auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      for (auto at = buffer_.find('\n'); at != std::string::npos; at = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        seen.push_back(line);
        if (line.find(part) != std::string::npos) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      auto got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::vector<std::string> seen;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// One WebDriver call; its "value", or none when the call failed.
std::optional<Json> webDriver(const std::string& base, const std::string& method, const std::string& path,
                              const std::optional<Json>& body = std::nullopt) {
  auto got = http::send({.method = method, .url = base + path, .body = body ? body->dump() : std::string()},
                        {.limit = std::chrono::seconds(60), .most_bytes = 32 << 20});
  if (!got || got->status != 200) return std::nullopt;
  auto reply = Json::parse(got->body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("value")) return std::nullopt;
  return reply["value"];
}

// Sends raw bytes to the page and gives its status line.
std::string statusLine(unsigned port, const std::string& request) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (ssize_t got; reply.find("\r\n") == std::string::npos && (got = recv(s, chunk, sizeof chunk, 0)) > 0;)
      reply.append(chunk, static_cast<std::size_t>(got));
  }
  close(s);
  return reply.substr(0, reply.find("\r\n"));
}

// Whether `holds` comes true within a generous limit: a browser starting under load is slow.
bool within(const std::function<bool()>& holds) {
  for (auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
    if (holds()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return holds();
}

class PhoneWebPage : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    answering = &recording;
    room = started();
  }
  RecordingCore recording;
  std::unique_ptr<VornShared::MacRoom> room;
  TempFolder folder;
};

TEST_F(PhoneWebPage, AQuestionShowsAsACardAndAClickAnswersItOnce) {
  ASSERT_TRUE(access(kChromium.c_str(), X_OK) == 0 && access(kDriver.c_str(), X_OK) == 0)
      << "this test needs Debian's chromium and chromium-driver (" << kChromium << ", " << kDriver
      << "): scripts/setup.sh installs them";
  Program phone(folder.path(), kPhone, {"--yes", "--name", "Test phone", "--waits", "20", "--web", "0"});
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  std::string url = page->substr(page->find("http://"));
  unsigned port = static_cast<unsigned>(std::stoul(url.substr(url.rfind(':') + 1)));
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  phone.say("pair " + invite->text());
  ASSERT_TRUE(phone.until("Paired with Studio Mac.")) << testing::PrintToString(phone.seen);
  room->offer(std::vector<VornShared::Entry>{asking("w1", "q1")}, {}, false);

  Program driver(folder.path(), kDriver, {"--port=0"});
  auto ready = driver.until("started successfully on port ");
  ASSERT_TRUE(ready) << testing::PrintToString(driver.seen);
  std::string base = "http://127.0.0.1:" + ready->substr(ready->rfind(' ') + 1);
  base.pop_back();  // the sentence's full stop
  Json options = {{"binary", kChromium},
                  {"args", {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--window-size=390,844", "--user-data-dir=" + folder.path() + "/chromium"}}};
  auto session = webDriver(base, "POST", "/session",
                           Json{{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
  ASSERT_TRUE(session && session->contains("sessionId")) << "chromedriver gave no session";
  std::string at = base + "/session/" + (*session)["sessionId"].get<std::string>();
  auto script = [&](const std::string& source) {
    return webDriver(at, "POST", "/execute/sync", Json{{"script", source}, {"args", Json::array()}});
  };
  auto holds = [&](const std::string& source) {
    return within([&] {
      auto value = script(source);
      return value && value->is_boolean() && value->get<bool>();
    });
  };
  auto screenshot = [&](const std::string& name) {
    auto png = webDriver(at, "GET", "/screenshot");
    ASSERT_TRUE(png && png->is_string());
    auto bytes = base64::decode(png->get<std::string>());
    ASSERT_TRUE(bytes);
    std::filesystem::path out = std::filesystem::path(VORN_BUILD_DIR) / "platform/phone/web_test_output";
    std::filesystem::create_directories(out);
    std::ofstream(out / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  };

  ASSERT_TRUE(webDriver(at, "POST", "/goog/cdp/execute",
                        Json{{"cmd", "Emulation.setDeviceMetricsOverride"},
                             {"params", {{"width", 390}, {"height", 844}, {"deviceScaleFactor", 1}, {"mobile", true}}}}));
  ASSERT_TRUE(webDriver(at, "POST", "/url", Json{{"url", url}}));
  // The page takes the new question in without a reload.
  const std::string yes = "section.card g[id='answer-1']";
  ASSERT_TRUE(holds("return !!document.querySelector(\"" + yes + "\") && "
                    "document.body.textContent.includes('Run the tests?');"))
      << testing::PrintToString(phone.seen);
  screenshot("card-390x844.png");

  // A real click on the control: found and clicked again if the inbox was redrawn in between.
  EXPECT_TRUE(within([&] {
    auto element = webDriver(at, "POST", "/element", Json{{"using", "css selector"}, {"value", yes}});
    if (!element || !element->is_object() || element->empty()) return false;
    std::string id = element->begin().value().get<std::string>();
    return webDriver(at, "POST", "/element/" + id + "/click", Json::object()).has_value();
  }));
  ASSERT_TRUE(holds("const said = document.getElementById('said');"
                    "return !!said && said.textContent.includes('Outcome: Sent: Yes');"))
      << testing::PrintToString(phone.seen);
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));
  screenshot("answered-390x844.png");

  // Only this machine's loopback names, the run's token and the page's two requests are served.
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string form = "question=x&control=answer-1";
  const std::pair<std::string, std::string> refused[] = {
      {"GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port) + "\r\n\r\n", "403"},
      {"GET / HTTP/1.1\r\n\r\n", "403"},
      {"POST /answer HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form,
       "403"},
      {"PUT / HTTP/1.1\r\n" + host + "\r\n", "405"},
      {"GET /secret HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"POST /answer HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", "501"},
  };
  for (const auto& [request, status] : refused)
    EXPECT_EQ(statusLine(port, request), "HTTP/1.1 " + status + (status == "403"   ? " Forbidden"
                                                               : status == "405" ? " Method Not Allowed"
                                                               : status == "404" ? " Not Found"
                                                                                 : " Not Implemented"))
        << request;
  EXPECT_EQ(statusLine(port, "GET / HTTP/1.1\r\n" + host + "\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(recording.count("answer"), 1u);

  webDriver(at, "DELETE", "");
  driver.endGroup();
}

}  // namespace
