// A real `wendle serve` with the services and relay stand-ins, in a folder
// of its own with its own HOME, XDG folders and socket: the AI service's
// credential in the keychain folder, optionally a cloud machine this Mac
// is paired with (its record in the control stand-in) and a marks book.
// Everything it started is stopped when it goes.
#pragma once

#include "base/http/http.h"
#include "eventually.h"
#include "road_world.h"
#include "vornkit/core_link/child_process.h"
#include "vornshared/client/core_client.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace VornKitTest {

class CloudWorld {
 public:
  static constexpr const char* kBearer = "bearer-1";
  static constexpr const char* kSecret = "5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7";

  CloudWorld() {
    char name[] = "/tmp/vkc-XXXXXX";  // short: socket paths have a length limit
    dir = mkdtemp(name);
    for (const char* sub : {"/home", "/config", "/data", "/run", "/work"}) ::mkdir((dir + sub).c_str(), 0700);
    environment = {{"HOME", dir + "/home"},
                   {"XDG_CONFIG_HOME", dir + "/config"},
                   {"XDG_DATA_HOME", dir + "/data"},
                   {"XDG_RUNTIME_DIR", dir + "/run"},
                   {"VORN_SOCKET", dir + "/run/wendle.sock"},
                   {"VORN_CLOUD_STORE", "keychain"},
                   {"PATH", kBuild + "/platform/panex:/usr/bin:/bin"},
                   {"VORN_EXIT_WITH_APP", "1"},
                   {"LANG", "C.UTF-8"}};
    keychain("dev.panex.wendle", "ai-service", kBearer);
    services = startStandin("services-standin", {"--plain", "--token", kBearer}, servicesURL);
    relay = startStandin("relay-standin", {"--plain"}, relayURL);
    environment["VORN_AI_URL"] = servicesURL;
  }
  ~CloudWorld() {
    if (secretPipe >= 0) ::close(secretPipe);  // the service ends with its app
    for (auto& child : {wendle, relay, services}) {
      if (!child) continue;
      child->kill();
      child->waitUntilExit();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // This Mac paired with a machine the control stand-in says is `state`.
  void pair(const std::string& state) {
    nlohmann::json link{{"room", std::string(32, 'a')},
                        {"host_key", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="},
                        {"relay", relayURL},
                        {"device_id", "mac-1"},
                        {"device_token", "token-1"},
                        {"seq", 0},
                        {"host_seq", 0}};
    nlohmann::json vault{{"v", 1}, {"key", "KCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/QEFCQ0RFRkc="}, {"machine", link}};
    keychain("vorn.cloud", "machine", vault.dump());
    setMachine({{"state", state}, {"region", "cdg"}, {"version", "2026.11.16-1"}});
  }

  void setMachine(const nlohmann::json& record) {
    auto done = http::send({.method = "POST",
                            .url = servicesURL + "/control/machine",
                            .headers = {{"Authorization", std::string("Bearer ") + kBearer}},
                            .body = record.dump()},
                           {.limit = std::chrono::seconds(30)});
    ASSERT_TRUE(done && done->status == 200);
  }

  void writeMarks(const nlohmann::json& book) {
    std::filesystem::create_directories(dir + "/config/wendle");
    std::ofstream(dir + "/config/wendle/cloud-marks.json") << book.dump(2);
  }

  // Starts the service as the app does, handing it the app's secret, and
  // waits until it answers.
  void serve() {
    int log = ::open((dir + "/wendle.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    auto started = launcher->launch({kBuild + "/core/wendle", {"serve"}, environment, pipe[0], log}, nullptr);
    ::close(log);
    ::close(pipe[0]);
    secretPipe = pipe[1];
    ASSERT_TRUE(started) << started.error();
    wendle = *started;
    ASSERT_TRUE(VornKit::writeToPipe(secretPipe, std::string(kSecret) + "\n"));
    client = std::make_shared<VornShared::CoreClient>(environment["VORN_SOCKET"], 60);
    client->useSecret(std::string(kSecret));
    ASSERT_TRUE(eventually([&] { return client->answers(); }, kWithin)) << readFile(dir + "/wendle.log");
  }

  // The raw result of one call, or the error object.
  nlohmann::json call(const std::string& method, const VornShared::CoreClient::Params& params = {}) {
    auto got = client->callRaw(method, params);
    if (!got) return {{"failed", got.error().errorDescription()}};
    return nlohmann::json::parse(*got);
  }

  // Asks for the status until `ready` holds for it.
  nlohmann::json statusWhen(const std::function<bool(const nlohmann::json&)>& ready) {
    nlohmann::json status;
    EXPECT_TRUE(eventually(
        [&] {
          status = call("cloud.status", {{"looking", false}});
          return ready(status);
        },
        kWithin))
        << status << readFile(dir + "/wendle.log");
    return status;
  }

  std::string dir;
  VornShared::Environment environment;
  std::string servicesURL;
  std::string relayURL;
  std::shared_ptr<VornShared::CoreClient> client;

 private:
  void keychain(const std::string& service, const std::string& account, const std::string& secret) {
    auto folder = dir + "/data/vorn-keychain/" + service;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(dir + "/data/vorn-keychain", std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    int fd = ::open((folder + "/" + account).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, secret.data(), secret.size()), static_cast<ssize_t>(secret.size()));
    ::close(fd);
  }

  std::shared_ptr<VornKit::Child> startStandin(const std::string& program, const std::vector<std::string>& arguments,
                                               std::string& url) {
    auto out = dir + "/" + program + ".out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto started =
        launcher->launch({kBuild + "/platform/services/" + program, arguments, environment, -1, fd}, nullptr);
    ::close(fd);
    EXPECT_TRUE(started) << program;
    if (!started) return nullptr;
    const std::string said = "Listening on ";
    EXPECT_TRUE(eventually([&] { return readFile(out).find('\n') != std::string::npos; }, kWithin)) << program;
    auto text = readFile(out);
    auto at = text.find(said);
    if (at != std::string::npos) url = text.substr(at + said.size(), text.find('\n', at) - at - said.size());
    EXPECT_FALSE(url.empty()) << program << ": " << text;
    return *started;
  }

  std::shared_ptr<VornKit::Launcher> launcher = VornKit::spawnLauncher();
  std::shared_ptr<VornKit::Child> services;
  std::shared_ptr<VornKit::Child> relay;
  std::shared_ptr<VornKit::Child> wendle;
  int secretPipe = -1;
};

}  // namespace VornKitTest
