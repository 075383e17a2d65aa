/*
 * Checks how socket paths and the talk data folder follow from environment variables held in an
 * env::Fixed, which each test changes step by step, so later expectations depend on earlier
 * settings.
 */
#include <gtest/gtest.h>

#include "agent_api/agent_api.h"
#include "common/private_dir.h"
#include "service/socket.h"
#include "talk/talk.h"

namespace {

TEST(ServicePaths, SocketsFollowTheEnvironment) {
  env::Fixed env{{"VORN_SOCKET", "/x/app.sock"}, {"VORN_PROFILE", "work"}};
  EXPECT_EQ(service::socket_path(env), "/x/app.sock");
  // Without a variable of its own, the agents' socket takes the folder of VORN_SOCKET and the
  // profile's name.
  EXPECT_EQ(agent_api::socket_path(env), "/x/wendle-agents-work.sock");
  env.set("VORN_AGENT_SOCKET", "/y/agents.sock");
  EXPECT_EQ(agent_api::socket_path(env), "/y/agents.sock");
  // FF cannot occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD.
  env.set("VORN_SOCKET", "/x/\xFF.sock");
  EXPECT_EQ(service::socket_path(env), "/x/\xEF\xBF\xBD.sock");

  // The private folder of the process's own environment.
  env.set("VORN_SOCKET", "").unset("VORN_PROFILE");
  if (auto runtime = env::process().get("XDG_RUNTIME_DIR")) env.set("XDG_RUNTIME_DIR", *runtime);
  auto dir = private_dir::path(env);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(service::socket_path(env), *dir + "/wendle.sock");
}

TEST(ServicePaths, TalkDataFolder) {
  env::Fixed env{{"VORN_PROFILE", "work"}, {"XDG_CONFIG_HOME", "/c"}};
  EXPECT_EQ(talk::dir(env), "/c/wendle-work");
  env.set("XDG_CONFIG_HOME", "").set("HOME", "/h");
  EXPECT_EQ(talk::dir(env), "/h/Library/Application Support/Vorn-work");
  env.unset("HOME").unset("VORN_PROFILE");
  EXPECT_EQ(talk::dir(env), "./Library/Application Support/Vorn");
}

}  // namespace
