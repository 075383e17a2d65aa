// What the page's tests share: programs run for real with a pipe on each
// side, and headless Chromium driven through chromedriver's WebDriver on
// loopback, at the phone's size of 390×844.
#pragma once

#include "../../test_support/program.h"
#include "base/http/http.h"
#include "common/base64.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace PhoneWebTest {

using PhoneTest::homeIn;
using PhoneTest::kPhone;
using PhoneTest::Program;

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string kBuildDir = test_paths::build_dir();
const std::string kChromium = "/usr/bin/chromium";
const std::string kDriver = "/usr/bin/chromedriver";

// Whether `holds` comes true within a generous limit: a browser starting under load is slow.
inline bool within(const std::function<bool()>& holds) {
  for (auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
    if (holds()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return holds();
}

// One WebDriver call; its "value", or none when the call failed.
inline std::optional<Json> webDriver(const std::string& base, const std::string& method, const std::string& path,
                                     const std::optional<Json>& body = std::nullopt) {
  auto got = http::send({.method = method, .url = base + path, .body = body ? body->dump() : std::string()},
                        {.limit = std::chrono::seconds(90), .most_bytes = 32 << 20});
  if (!got || got->status != 200) return std::nullopt;
  auto reply = Json::parse(got->body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("value")) return std::nullopt;
  return reply["value"];
}

// Headless Chromium at 390×844 (another size on asking) with its profile in `folder`; `ready` tells
// whether it started. A missing browser fails the test, saying what to install.
class Browser {
 public:
  explicit Browser(const std::string& folder) {
    ready = access(kChromium.c_str(), X_OK) == 0 && access(kDriver.c_str(), X_OK) == 0;
    EXPECT_TRUE(ready) << "the page's tests need Debian's chromium and chromium-driver (" << kChromium << ", "
                       << kDriver << "): scripts/setup.sh installs them";
    if (!ready) return;
    driver_.emplace(kDriver, std::vector<std::string>{"--port=0"}, homeIn(folder));
    auto started = driver_->until("started successfully on port ");
    ready = started.has_value();
    EXPECT_TRUE(ready) << testing::PrintToString(driver_->seen);
    if (!ready) return;
    std::string base = "http://127.0.0.1:" + started->substr(started->rfind(' ') + 1);
    base.pop_back();  // the sentence's full stop
    // Nothing reaches out on its own; the sandbox goes only where it can't run (as root).
    Json args = {"--headless=new",
                 "--disable-gpu",
                 "--disable-quic",
                 "--no-first-run",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync",
                 "--window-size=390,844",
                 "--user-data-dir=" + folder + "/chromium"};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    Json options = {{"binary", kChromium}, {"args", args}};
    auto session = webDriver(base, "POST", "/session",
                             Json{{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
    ready = session && session->contains("sessionId");
    EXPECT_TRUE(ready) << "chromedriver gave no session";
    if (!ready) return;
    at_ = base + "/session/" + (*session)["sessionId"].get<std::string>();
    ready = resize(390, 844, true);
    EXPECT_TRUE(ready) << "the phone's size was not taken";
  }
  // The page as a phone (`mobile`) or a desktop window of that size shows it.
  bool resize(int width, int height, bool mobile) {
    return webDriver(
               at_, "POST", "/goog/cdp/execute",
               Json{{"cmd", "Emulation.setDeviceMetricsOverride"},
                    {"params", {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}}}})
        .has_value();
  }
  ~Browser() {
    if (!at_.empty()) webDriver(at_, "DELETE", "");
    if (driver_) driver_->endGroup();
  }

  bool open(const std::string& url) { return webDriver(at_, "POST", "/url", Json{{"url", url}}).has_value(); }
  // Whether the script comes to return true (the page may be loading meanwhile).
  bool holds(const std::string& source) {
    return within([&] {
      auto value = webDriver(at_, "POST", "/execute/sync", Json{{"script", source}, {"args", Json::array()}});
      return value && value->is_boolean() && value->get<bool>();
    });
  }
  // A real click on the element: found again and clicked if the page was redrawn in between.
  bool click(const std::string& css) {
    return within([&] {
      auto element = webDriver(at_, "POST", "/element", Json{{"using", "css selector"}, {"value", css}});
      if (!element || !element->is_object() || element->empty()) return false;
      std::string id = element->begin().value().get<std::string>();
      return webDriver(at_, "POST", "/element/" + id + "/click", Json::object()).has_value();
    });
  }
  // The page as shown, written as web_test_output/<name> in the build.
  bool screenshot(const std::string& name) {
    auto png = webDriver(at_, "GET", "/screenshot");
    if (!png || !png->is_string()) return false;
    auto bytes = base64::decode(png->get<std::string>());
    if (!bytes) return false;
    std::filesystem::path out = std::filesystem::path(kBuildDir) / "platform/phone/web_test_output";
    std::filesystem::create_directories(out);
    std::ofstream file(out / name, std::ios::binary);
    file << *bytes;
    return file.good();
  }

  bool ready = false;

 private:
  std::optional<Program> driver_;
  std::string at_;
};

}  // namespace PhoneWebTest
