// The services stand-in program: the AI, control and transfer stand-ins
// behind its one port and certificate, each request reaching the one its
// path names.
#include <gtest/gtest.h>

#include <string>

#include "cloud/control/control.h"
#include "control_services.h"

namespace {

using Json = nlohmann::json;

TEST(ServicesStandin, EachPathReachesItsStandin) {
  cloud_test::ServicesProgram services("tok");
  auto control = cloud::control::Control::for_mac(services.url(), "tok", services.cert());
  EXPECT_EQ(control.request("GET", "/v1/cloud/machine").error().text(), "no_machine (404)");
  services.set_machine({{"state", "running"}});
  EXPECT_EQ(control.request("GET", "/v1/cloud/machine").value(), (Json{{"state", "running"}}));
  ASSERT_EQ(services.requests().size(), 2u);

  auto slots = services.send("POST", "/v1/cloud/transfers", {{"size", 10}});
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->status, 200u) << slots->body;
  EXPECT_TRUE(Json::parse(slots->body).contains("transfer_id")) << slots->body;

  // The AI stand-in's own answer, whatever its rules make of this body.
  auto label = services.send("POST", "/v1/label", {{"text", "rm -rf build"}});
  ASSERT_TRUE(label);
  EXPECT_NE(label->status, 404u) << label->body;
  EXPECT_NE(label->status, 502u) << label->body;
  auto refused = http::send({.method = "POST", .url = services.url() + "/v1/label", .body = "{}"},
                            {.limit = std::chrono::seconds(30), .trust = services.cert()});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401u);
}

}  // namespace
