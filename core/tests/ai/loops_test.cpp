// The model loops with the real client against the stand-in: the inbox
// stays free while a call waits on the service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "support/inbox_fixture.h"
#include "explain_model/explain_model.h"
#include "standin.h"

namespace {

using namespace std::chrono_literals;

TEST(AiLoops, TheInboxAnswersWhileTheServiceSleeps) {
  ai_test::Standin standin;
  // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
  // literal.
  char tmpl[] = "/tmp/ai-loops-XXXXXX";
  std::string config = mkdtemp(tmpl);
  const env::Fixed given{{"XDG_CONFIG_HOME", config}};
  ai_test::UsingUrl url(standin.url());
  ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert());

  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, inbox_fixture::rules()};
  auto q = inbox_fixture::asking("npm test");
  q.said = "I'll run the tests.";
  inbox.with([&](inbox::Inbox& in) {
    in.set_explaining(true);
    in.upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "ada"), q);
  });

  // Holds the reply back for up to 4 s, or until `release` below.
  standin.script("/v1/explain", 0, "", 4s);
  std::atomic<bool> done = false;
  std::thread loop([&] {
    explain::model::Haiku haiku(given);
    explain::model::Table table;
    explain::model::sweep(inbox, haiku, nullptr, table, clock);
    done = true;
  });
  while (standin.requests().empty()) std::this_thread::sleep_for(1ms);

  auto listed = inbox.with([](inbox::Inbox& in) { return in.listed(); });
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_FALSE(done) << "the call was still waiting when the inbox answered";
  standin.release();
  loop.join();
  // Copies the explanation out while the lock is held.
  auto explained = inbox.with([](inbox::Inbox& in) { return *in.find("ada")->question->explain; });
  EXPECT_EQ(explained.source, explain::Source::model);

  // The credentials were set for the whole process, so they are taken back for the tests that
  // follow.
  ai::use_credentials(nullptr, std::nullopt);
  std::filesystem::remove_all(config);
}

}  // namespace
