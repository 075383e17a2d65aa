// Claims: each question id is answered at most once, and a failed send
// gives the claim back.
#include <gtest/gtest.h>

#include "support/inbox_fixture.h"

namespace {

using namespace inbox_fixture;
using inbox::Refusal;
using panex::Origin;

TEST(InboxClaim, Refusals) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.in.upsert(Origin::Yours, agent("%2", "bo"), std::nullopt);
  const std::string id = f.question("ada").id;
  struct Case {
    const char* target;
    std::string question;
    std::optional<Refusal> refusal;
  } cases[] = {
      {"nobody", id, Refusal::stale},    {"bo", id, Refusal::stale},  // waits on nothing
      {"ada", id + "0", Refusal::stale}, {"ada", id, std::nullopt},
      {"ada", id, Refusal::answered},    {"%1", id, Refusal::answered},  // by pane id, the same entry
  };
  for (const auto& c : cases) {
    const auto claimed = f.in.claim(c.target, c.question);
    if (c.refusal) {
      EXPECT_EQ(claimed.error(), *c.refusal) << c.target << " " << c.question;
    } else {
      EXPECT_EQ(claimed.value(), std::nullopt) << c.target;
    }
  }
  EXPECT_EQ(inbox::word(Refusal::stale), "stale");
  EXPECT_EQ(inbox::word(Refusal::answered), "answered");
}

TEST(InboxClaim, ReleasePutsBackThePreviousClaimOnlyWhileItHolds) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
  const std::string first = f.question("ada").id;
  ASSERT_TRUE(f.in.claim("ada", first));
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("make"));
  const std::string second = f.question("ada").id;

  EXPECT_EQ(f.in.claim("ada", second).value(), first);
  f.in.release("ada", first, std::nullopt);  // not the claim any more: nothing
  EXPECT_EQ(f.at("ada").claim, second);
  f.in.release("ada", second, first);  // the send failed
  EXPECT_EQ(f.at("ada").claim, first);
  EXPECT_TRUE(f.in.claim("ada", second));  // so it may be sent again
  f.in.release("nobody", second, std::nullopt);
}

TEST(InboxClaim, HiddenAgentsMayBeClaimed) {
  Fixture f;
  f.in.upsert(Origin::Vorn, agent("%1", "ready"), asking());
  f.in.hide("ready");
  EXPECT_TRUE(f.in.claim("ready", f.question("ready").id));
}

}  // namespace
