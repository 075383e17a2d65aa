/*
 * Checks that the socket paths and the talk folder are worked out from the environment at each
 * call, so a variable changed between two calls changes the result. The helper class changes the
 * real environment of the process and restores it when the test ends, which keeps one test's
 * values out of the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "agent_api/agent_api.h"
#include "common/private_dir.h"
#include "service/socket.h"
#include "talk/talk.h"

namespace {

// Sets the variables for one test and puts the old values back.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before it is overwritten, since the pointer from getenv may not
    // survive setenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Environment() {
    // Backwards, because a name can be set more than once: for VORN_SOCKET the later entries hold
    // this test's own values, and the first entry, restored last, holds the original.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ServicePaths, SocketsFollowTheEnvironment) {
  Environment env;
  env.set("VORN_SOCKET", "/x/app.sock");
  env.set("VORN_AGENT_SOCKET", nullptr);
  env.set("VORN_PROFILE", "work");
  EXPECT_EQ(service::socket_path(), "/x/app.sock");
  // With no path of its own, the agents' socket goes into the folder of VORN_SOCKET, with the
  // profile in its name.
  EXPECT_EQ(agent_api::socket_path(), "/x/wendle-agents-work.sock");
  env.set("VORN_AGENT_SOCKET", "/y/agents.sock");
  EXPECT_EQ(agent_api::socket_path(), "/y/agents.sock");
  // The byte FF can't occur in UTF-8, so it comes back as the replacement character U+FFFD, the
  // three bytes EF BF BD.
  env.set("VORN_SOCKET", "/x/\xFF.sock");
  EXPECT_EQ(service::socket_path(), "/x/\xEF\xBF\xBD.sock");

  env.set("VORN_SOCKET", "");
  env.set("VORN_PROFILE", nullptr);
  auto dir = private_dir::path();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(service::socket_path(), *dir + "/wendle.sock");
}

TEST(ServicePaths, TalkDataFolder) {
  Environment env;
  env.set("VORN_PROFILE", "work");
  env.set("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(talk::dir(), "/c/wendle-work");
  env.set("XDG_CONFIG_HOME", "");
  env.set("HOME", "/h");
  EXPECT_EQ(talk::dir(), "/h/Library/Application Support/Vorn-work");
  env.set("HOME", nullptr);
  env.set("VORN_PROFILE", nullptr);
  // Without HOME the path starts at the current folder, and without a profile the name has no
  // suffix.
  EXPECT_EQ(talk::dir(), "./Library/Application Support/Vorn");
}

}  // namespace
