/*
 * Builds a service over an inbox with one agent and makes each request twice, once directly and
 * once through MarkHands, then compares the two results. The direct result serves as the expected
 * one, so the test names no error code or message of its own.
 */
#include <gtest/gtest.h>

#include "answering/answering.h"
#include "service/mark_hands.h"
#include "support/inbox_fixture.h"

namespace {

using Json = nlohmann::json;

// The service's hands answer as the dispatcher does: the inbox as listed,
// and the failures of interrupting or typing into an agent unchanged.
TEST(MarkHands, GoThroughTheDispatcher) {
  clocks::Manual clock;
  auto inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  inbox->lock()->upsert(panex::Origin::Vorn, inbox_fixture::agent("%1", "cy"), std::nullopt);
  service::Service service(inbox, {}, locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
  service::MarkHands hands(service);

  auto listed = hands.inbox();
  ASSERT_TRUE(listed);
  // The whole answer is compared, not only the entries.
  EXPECT_EQ(*listed, *service.dispatch("inbox.list", Json::object()));
  ASSERT_EQ((*listed)["entries"].size(), 1u);
  EXPECT_EQ((*listed)["entries"][0]["target"], "cy");

  for (const char* target : {"nobody", "cy"}) {
    auto direct = answering::stop_from_phone(service, target);
    auto stopped = hands.interrupt(target);
    // Whether "cy" can be stopped is left to the direct call; the hands only have to agree with
    // it, and on failure give the same code and message.
    ASSERT_EQ(bool(stopped), bool(direct)) << target;
    if (!direct) {
      EXPECT_EQ(stopped.error(), cloud::marks::CallError(direct.error().code, direct.error().message));
    }
  }
  auto direct = service.dispatch("agent.type", {{"target", "nobody"}, {"text", "hi"}});
  // The request must fail, as only then is there an error to compare.
  ASSERT_FALSE(direct);
  auto typed = hands.type_words("nobody", "hi");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), cloud::marks::CallError(direct.error().code, direct.error().message));
}

}  // namespace
