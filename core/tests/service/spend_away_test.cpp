// The spend and away requests through the method table.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/read.h"
#include "support/panex_fake.h"
#include "service/service.h"
#include "spend/spend.h"

namespace {

using Json = nlohmann::json;

// The service is built directly in the caller's variable, so returning it by value needs no copy
// or move.
service::Service make_service() {
  return service::Service(locks::shared<inbox::Inbox>("inbox lock"), {}, locks::shared<vorn::Setup>("setup lock"),
                          locks::shared<panex::Size>("size lock"), std::make_shared<service::Secret>(),
                          locks::shared<talk::Talk>("talk lock"));
}

TEST(ServiceSpend, TheLimitTakesAWholeNumberAboveZeroOrNull) {
  // Declared before the service, so the temporary home is removed only after the service is gone.
  panex_test::TempHome home;
  auto service = make_service();
  const std::string required = "tokens is required: a number, or null for no limit";
  const std::string whole = "tokens must be a whole number above zero, or null for no limit";
  struct Case {
    const char* params;
    // A missing field and null params get the "required" sentence, while an explicit null for
    // tokens is valid and clears the limit further down. 100.0 and 1e3 are whole in value but
    // parse as floating-point JSON numbers, and those are refused like 1.5.
    std::string message;
  } cases[] = {{"{}", required},
               {"null", required},
               {R"({"tokens":0})", whole},
               {R"({"tokens":-5})", whole},
               {R"({"tokens":1.5})", whole},
               {R"({"tokens":100.0})", whole},
               {R"({"tokens":1e3})", whole},
               {R"({"tokens":"100"})", whole},
               {R"({"tokens":true})", whole},
               {R"({"tokens":[1]})", whole}};
  for (const auto& c : cases) {
    auto got = service.dispatch("spend.limit", *json::parse(c.params));
    ASSERT_FALSE(got) << c.params;
    EXPECT_EQ(got.error(), (service::Failure{"bad_params", c.message})) << c.params;
  }

  auto set = service.dispatch("spend.limit", *json::parse(R"({"tokens":1000000})"));
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)["limit"], (Json{{"level", "under"}, {"share", 0.0}, {"tokens", 1000000}}));
  EXPECT_EQ((*set)["prices_as_of"], "2026-11-16");
  auto cleared = service.dispatch("spend.limit", *json::parse(R"({"tokens":null})"));
  ASSERT_TRUE(cleared);
  EXPECT_TRUE((*cleared)["limit"].is_null());
  // This request takes no fields, so null params are accepted here, unlike for "spend.limit".
  auto today = service.dispatch("spend.today", nullptr);
  ASSERT_TRUE(today);
  EXPECT_EQ((*today)["agents"], Json::array());

  auto away = service.dispatch("away.summary", *json::parse(R"({"since":0})"));
  ASSERT_TRUE(away);
  EXPECT_EQ((*away)["since"], 0);
  EXPECT_EQ((*away)["waiting"], Json::array());
  EXPECT_FALSE((*away)["happened"]);
}

// A limit the disk didn't take is refused, and the one before it holds.
TEST(ServiceSpend, ALimitThatCantBeSavedIsRefusedAndTheOldOneStays) {
  panex_test::TempHome home;
  auto service = make_service();
  ASSERT_TRUE(service.dispatch("spend.limit", *json::parse(R"({"tokens":1000})")));
  // The path is copied out under the ledger's lock, so it can be used after the lock is released.
  const auto file = spend::shared().with([](spend::Ledger& l) { return l.path; });
  // A folder where the file goes: the write's rename fails as on a full disk.
  std::filesystem::remove(file);
  // The saved file has to be removed first, because a folder can't be created where a regular file
  // stands.
  std::filesystem::create_directories(file);

  auto refused = service.dispatch("spend.limit", *json::parse(R"({"tokens":5000})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "settings_not_saved");
  EXPECT_TRUE(refused.error().message.starts_with("Vorn couldn't save that choice: ")) << refused.error().message;
  // The refused 5000 must not stay in memory either: the running service still reports 1000.
  auto today = service.dispatch("spend.today", nullptr);
  ASSERT_TRUE(today);
  EXPECT_EQ((*today)["limit"]["tokens"], 1000);

  // This removes the folder only if it is empty, so the failed save must not have left anything
  // inside it.
  std::filesystem::remove(file);
  auto set = service.dispatch("spend.limit", *json::parse(R"({"tokens":5000})"));
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)["limit"]["tokens"], 5000);
  // Opening the ledger again from its file shows that 5000 reached the disk and isn't just held in
  // memory.
  EXPECT_EQ(spend::Ledger::open(file).saved.limit, 5000u);
}

}  // namespace
