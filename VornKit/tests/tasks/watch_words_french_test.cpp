// The French forms in the app's own string table of the texts made for
// split goals, review comments, overlaps and the agents' conversations.
#include "model_world.h"
#include "test_paths.h"
#include "vornkit/agents/overlap_watch.h"
#include "vornkit/agents/talk_words.h"
#include "vornkit/tasks/conductor_draft.h"
#include "vornkit/tasks/review.h"
#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Reads the string table from the source tree instead of made-up pairs, so changing a French text
// or its English key there can fail this test.
class WatchWordsFrenchTest : public ::testing::Test {
 protected:
  // Replaces the process-wide main bundle with one that has French as its sole language, so the
  // machine's own language doesn't matter.
  WatchWordsFrenchTest() {
    VornSharedTest::MainBundle::use(std::make_shared<VornShared::Bundle>(test_paths::source_dir() + "/platform/app",
                                                                         std::vector<std::string>{"fr-FR"}));
  }
  // The bundle is shared by the whole process; left in place, it would turn the texts of later
  // tests French.
  ~WatchWordsFrenchTest() override { VornSharedTest::MainBundle::use(nullptr); }
};

TEST_F(WatchWordsFrenchTest, TheAppTableHoldsEveryFeaturesTexts) {
  // One part is too few, and that is what whyNot reports first. After add() there are two, so the
  // complaint moves on to the new part, which is still empty.
  VornKit::ConductorDraft one("g", "n", {VornShared::ConductorPlan("", "codex", "/p", "x", {})}, {}, {}, std::nullopt,
                              false);
  EXPECT_EQ(one.whyNot(),
            "Un découpage demande au moins deux parties. Ajoutez une partie, ou lancez-le comme une seule tâche.");
  one.add();
  // The space before the colon is a no-break one, as French typography asks. An ordinary space in
  // the table would fail the comparison.
  EXPECT_EQ(one.whyNot(), "La partie 2 n’a pas de consigne\u00a0: dites ce qu’elle doit faire, ou retirez-la.");

  EXPECT_EQ(VornKit::ReviewWords::sent(3, "api"), "3 commentaires envoyés à api");
  // The flag set to true makes 12 a removed line, which has its own wording.
  EXPECT_EQ(VornKit::ReviewWords::place({"src/a.c", 12, true}), "src/a.c, ligne supprimée 12");
  EXPECT_EQ(VornKit::ReviewWords::changed({"src/a.c"}),
            "a.c a changé depuis vos commentaires, ils ont donc été retirés. Rien n’a été envoyé.");
  EXPECT_EQ(VornKit::ReviewWords::dropped(2),
            "Ce fichier a changé depuis vos commentaires, ses 2 commentaires ont donc été retirés.");

  // Two agents share two files. The line names both agents, while the card is seen from api and so
  // names just the other one, web.
  VornShared::Overlap overlap{"o1", {"api", "web"}, {{"a.c", "src/a.c"}, {"b.c", "b.c"}}, {}, {}};
  EXPECT_EQ(VornKit::OverlapWords::line(overlap), "api et web modifient tous deux 2 fichiers");
  EXPECT_EQ(VornKit::OverlapWords::card(overlap, "api"), "web modifie aussi ces 2 fichiers");
  EXPECT_EQ(VornKit::OverlapWords::askToWait("web"), "Demander à web d’attendre");

  VornShared::TalkThread thread;
  thread.asker = {"api", std::nullopt};
  thread.asked = {"web", std::nullopt};
  // The turn number comes from the thread but the limit of 6 is passed in by the caller, and the
  // tail counts messages, 3 here, not turns.
  thread.turns = 2;
  thread.resolved = true;
  thread.answer = "Port 8080 is free.";
  thread.count = 3;
  // Only the frame is translated; the agent's answer stays in the language it was written in.
  EXPECT_EQ(VornKit::TalkWords::outcome(thread), "web a répondu à api\u00a0: Port 8080 is free.");
  EXPECT_EQ(VornKit::TalkWords::turns(thread, 6), "Tour 2 sur 6 avant que Vorn ne s’arrête pour vous demander");
  EXPECT_EQ(VornKit::TalkWords::tail(thread), " \u00b7 3 messages");
  VornShared::TalkMessage message;
  message.from = {"api", std::nullopt};
  message.to = {"web", std::nullopt};
  message.kind = "ask";
  // The text says that web isn't running, so the message waits for the agent it is addressed to,
  // not for its sender.
  EXPECT_EQ(VornKit::TalkWords::when(message, std::nullopt, false),
            "web ne tourne pas\u00a0: ce message attend qu’il reprenne. Sa réponse passe d’abord par vous.");
  EXPECT_EQ(VornKit::TalkIntro::words(std::nullopt),
            "Vos agents peuvent se poser des questions. Les questions simples passent directement\u00a0; tout ce qui "
            "modifie du code passe d’abord par vous.");
}

}  // namespace
}  // namespace VornKitTest
