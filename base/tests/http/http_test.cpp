#include "base/http/http.h"

#include <gtest/gtest.h>

namespace {

TEST(Http, SpeaksPlainOnlyToThisMachineAndNothingIsSent) {
  const std::string cases[] = {"http://10.0.0.1:1/x", "http://example.test/x", "ftp://127.0.0.1/x",
                               "http://user:pw@127.0.0.1:1/x", "/relative", "http://127.0.0.1.example/x"};
  for (const auto& url : cases) {
    auto got = http::send({.url = url}, {});
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().kind, http::Failure::unusable) << url;
  }
}

TEST(Http, SafeAddressesAreHttpsOrNamedLoopbackForms) {
  const std::pair<std::string, bool> cases[] = {
      {"https://ai.example.test/v1", true}, {"http://127.0.0.1:8080", true}, {"http://localhost:9", true},
      {"http://[::1]:1", true},             {"http://127.0.0.2:1", false},   {"http://10.0.0.1", false},
      {"https://u@ai.example.test", false}, {"ws://127.0.0.1:1", false},
      {"http://127.0.0.1.example", false},  {"http://localhost.example:1/", false},
  };
  for (const auto& [url, safe] : cases) EXPECT_EQ(http::safe_address(url), safe) << url;
}

}  // namespace
