/*
 * Checks the sentences shown when agents edit the same files, the record of which overlaps have
 * been told, and the agents model that ties them together. Overlaps are built as values, turned
 * into JSON by wire() and served as part of an inbox.list reply. A poll then makes the model
 * decode them, drop those it shouldn't show and announce the new ones. The model tests therefore
 * set up the reply before polling, and read the result from the model and from the collected
 * announcements.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/agents/overlap_watch.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornShared::Overlap;
namespace OverlapWords = VornKit::OverlapWords;

Overlap overlapOf(std::vector<std::string> agents, std::vector<std::string> files, std::string id = "o1") {
  Overlap o;
  o.id = std::move(id);
  o.agents = std::move(agents);
  // The name is what follows the last slash: "src/a.c" gives "a.c". For a path with no slash rfind
  // returns npos, and npos + 1 wraps round to 0, so the whole path becomes the name.
  for (const auto& path : files) o.files.push_back({path.substr(path.rfind('/') + 1), path});
  return o;
}

// Writes out pending and wait as well as the visible fields, because a later test compares the
// decoded overlap with the original as a whole.
Json wire(const Overlap& o) {
  Json files = Json::array(), wait = Json::array();
  for (const auto& f : o.files) files.push_back({{"name", f.name}, {"path", f.path}});
  for (const auto& w : o.wait) wait.push_back({{"agent", w.agent}, {"words", w.words}});
  return {{"id", o.id}, {"agents", o.agents}, {"files", files}, {"pending", o.pending}, {"wait", wait}};
}

TEST(OverlapWordsTest, English) {
  auto english = VornSharedTest::LanguageBundle::english();
  auto one = overlapOf({"api", "web"}, {"src/a.c"});
  auto three = overlapOf({"api", "web"}, {"src/a.c", "b.c", "c/d.h"});
  // A single file is named, without its folder; from two files on only their number is given.
  EXPECT_EQ(OverlapWords::line(one), "api and web are both editing a.c");
  EXPECT_EQ(OverlapWords::line(three), "api and web are both editing 3 files");
  // With no agents the two names come out empty, which leaves the odd spaces. The call must still
  // return a line, since such an overlap can reach the screen.
  EXPECT_EQ(OverlapWords::line(overlapOf({}, {"a.c", "b.c"})), " and  are both editing 2 files");
  EXPECT_EQ(OverlapWords::paths(three), "src/a.c, b.c, c/d.h");
  EXPECT_EQ(OverlapWords::tag("web"), "Same file as web");
  // A card is worded for the agent it is shown on, so it names the other one: api's card speaks of
  // web.
  EXPECT_EQ(OverlapWords::card(one, "api"), "web is editing a.c too");
  EXPECT_EQ(OverlapWords::card(three, "web"), "api is editing these 3 files too");
  EXPECT_EQ(OverlapWords::card(one, "cli"), "api is editing a.c too") << "a name not in the overlap: the first agent";
  // No name differs from api here, so the first agent is used even though it is the same one.
  EXPECT_EQ(OverlapWords::card(overlapOf({"api", "api"}, {"a.c"}), "api"), "api is editing a.c too");
  EXPECT_EQ(OverlapWords::open("web"), "Open web");
  EXPECT_EQ(OverlapWords::askToWait("web"), "Ask web to wait");
  EXPECT_EQ(OverlapWords::asked("web"), "Asked web to wait");
  EXPECT_EQ(OverlapWords::sendTo("web"), "Send to web");
}

TEST(OverlapWordsTest, French) {
  // Translations are looked up by the English format, placeholders included, and filled in
  // afterwards. The key with %lld serves the count of 3, the one with two %@ serves a single file.
  auto french = VornSharedTest::LanguageBundle::french({
      {"%@ and %@ are both editing %lld files", "%@ et %@ modifient tous deux %lld fichiers"},
      {"%@ is editing %@ too", "%@ modifie aussi %@"},
      {"Asked %@ to wait", "%@ a été prié d’attendre"},
  });
  auto three = overlapOf({"api", "web"}, {"a.c", "b.c", "c.c"});
  EXPECT_EQ(OverlapWords::line(three), "api et web modifient tous deux 3 fichiers");
  EXPECT_EQ(OverlapWords::card(overlapOf({"api", "web"}, {"src/a.c"}), "web"), "api modifie aussi a.c");
  EXPECT_EQ(OverlapWords::asked("web"), "web a été prié d’attendre");
  EXPECT_EQ(OverlapWords::paths(three), "a.c, b.c, c.c") << "paths are not looked up";
}

TEST(OverlapWatchTest, NewlyReturnsEachIdOnce) {
  VornKit::OverlapWatch watch;
  auto a = overlapOf({"api", "web"}, {"a.c"}, "o1");
  auto b = overlapOf({"api", "cli"}, {"b.c"}, "o2");
  EXPECT_EQ(watch.newly({a}), std::vector<Overlap>{a});
  EXPECT_EQ(watch.newly({a, b}), std::vector<Overlap>{b});
  // An empty list returns nothing, but it doesn't clear told either; the next check depends on
  // that.
  EXPECT_TRUE(watch.newly({}).empty());
  EXPECT_TRUE(watch.newly({b, a}).empty()) << "gone and back under the same id";
  EXPECT_EQ(watch.told, (std::set<std::string>{"o1", "o2"}));
}

TEST(OverlapTest, OtherAndWords) {
  auto o = overlapOf({"api", "web"}, {"a.c"});
  o.wait = {{"web", "Please wait for api."}};
  EXPECT_EQ(VornKit::other(o, "api"), "web");
  // The result is the first agent that differs from the given name, so an outsider such as cli
  // gets api.
  EXPECT_EQ(VornKit::other(o, "cli"), "api");
  // With api alone in the list there is no other agent, and api itself is returned.
  EXPECT_EQ(VornKit::other(overlapOf({"api"}, {}), "api"), "api");
  EXPECT_EQ(VornKit::words(o, "web"), "Please wait for api.");
  // Prepared words belong to one agent. Having some for web gives api nothing.
  EXPECT_EQ(VornKit::words(o, "api"), std::nullopt);
}

// Deriving from ModelWorld as well gives each test its own model, service and list of
// announcements, so ids told in one test don't silence another.
class OverlapModelTest : public ::testing::Test, public ModelWorld {
 protected:
  // Replaces the whole inbox.list answer and polls once, so each call stands for one refresh.
  // Overlaps left out of a call are gone from the model's point of view.
  void listWith(const Json& entries, const std::vector<Overlap>& overlaps) {
    auto reply = inboxOf(entries);
    reply["overlaps"] = Json::array();
    for (const auto& o : overlaps) reply["overlaps"].push_back(wire(o));
    service.answer("inbox.list", reply);
    poll();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& o : model->agentsModel().overlaps()) out.push_back(o.id);
    return out;
  }
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
  Json agents = Json::array({entry("api"), entry("web")});
};

TEST_F(OverlapModelTest, OnlyOverlapsOfListedAgentsShowAndEachIsAnnouncedOnce) {
  auto shown = overlapOf({"api", "web"}, {"a.c"}, "o1");
  // The agent gone has no row in the list, so this overlap must not be shown. The next one names
  // no agents, so none of its agents can be missing and it passes the same rule.
  auto stranger = overlapOf({"api", "gone"}, {"b.c"}, "o2");
  auto nobody = overlapOf({}, {"c.c"}, "o3");
  listWith(agents, {shown, stranger, nobody});
  EXPECT_EQ(ids(), (std::vector<std::string>{"o1", "o3"}));
  EXPECT_EQ(announced, (std::vector<std::string>{"api and web are both editing a.c", " and  are both editing c.c"}));
  listWith(agents, {shown, stranger, nobody});
  EXPECT_EQ(announced.size(), 2u) << "the same overlaps again: no new announcement";
  // One refresh without overlaps, then o1 again, to show that the record of announced ids outlives
  // the overlap itself.
  listWith(agents, {});
  listWith(agents, {shown});
  EXPECT_EQ(announced.size(), 2u) << "back under the same id: still once";

  // Without rows o1 loses both its agents, while o3 still names none and stays.
  listWith(Json::array(), {shown, nobody});
  EXPECT_EQ(ids(), (std::vector<std::string>{"o3"})) << "with no rows an overlap naming agents goes";
}

TEST_F(OverlapModelTest, NoOverlapsKeyShowsNone) {
  // This reply carries no overlaps, which must read as an empty list and not spoil the rest of the
  // poll.
  list(agents);
  EXPECT_TRUE(model->agentsModel().overlaps().empty());
  EXPECT_TRUE(model->agentsModel().overlapWatch.get().told.empty());
}

TEST_F(OverlapModelTest, AHiddenOverlapIsNotShownFoundOrAnnounced) {
  auto o = overlapOf({"api", "web"}, {"a.c"}, "o1");
  // The overlap concerns both agents but is pending for web alone, so pendingOverlap finds it for
  // web and not for api.
  o.pending = {"web"};
  listWith(agents, {o});
  ASSERT_EQ(model->agentsModel().overlap(decoded(entry("api"))), o);
  EXPECT_EQ(model->agentsModel().pendingOverlap(decoded(entry("web"))), o);
  EXPECT_FALSE(model->agentsModel().pendingOverlap(decoded(entry("api"))));
  // Hiding takes effect at once, without another poll, in the list and in both lookups.
  model->agentsModel().hideOverlap(o);
  EXPECT_TRUE(model->agentsModel().overlaps().empty());
  EXPECT_FALSE(model->agentsModel().overlap(decoded(entry("api"))));
  EXPECT_FALSE(model->agentsModel().pendingOverlap(decoded(entry("web"))));

  auto later = overlapOf({"api", "web"}, {"b.c"}, "o2");
  // No reply has contained o2 yet, so the model has to remember the hiding until the overlap
  // arrives. The single announcement counted below is o1's, from the first refresh.
  model->agentsModel().hideOverlap(later);
  listWith(agents, {o, later});
  EXPECT_EQ(announced.size(), 1u) << "hidden before its first announcement: never announced";
}

TEST_F(OverlapModelTest, AskToWaitSendsThePreparedWords) {
  auto o = overlapOf({"api", "web"}, {"a.c"}, "o1");
  o.wait = {{"web", "api is editing a.c too. Please wait."}};
  // Drains the main queue before reading the result, since the outcome may be handed back from
  // there. The optional tells an outcome from no callback at all, and the throw turns a missing
  // callback into a clear failure.
  auto ask = [&](const std::string& agent, bool confirm) {
    std::optional<VornKit::SendOutcome> got;
    model->agentsModel().askToWait(agent, o, confirm, [&](VornKit::SendOutcome s) { got = s; });
    main.drain();
    if (!got) throw std::runtime_error("askToWait handed nothing back");
    return *got;
  };
  // The overlap holds words for web only. With nothing to send to api the outcome is gone, and the
  // service isn't called.
  EXPECT_EQ(ask("api", false), VornKit::SendOutcome("gone", std::nullopt));
  EXPECT_TRUE(service.calls("router.send").empty());

  service.answer("router.send", {{"outcome", "sent"}, {"target", "web"}});
  EXPECT_EQ(ask("web", true).outcome, "sent");
  // The text is taken unchanged from the overlap's wait list, and confirm is passed through as
  // given.
  EXPECT_EQ(service.calls("router.send").at(0),
            (Json{{"target", "web"}, {"text", "api is editing a.c too. Please wait."}, {"confirm", true}}));
  // A message that was sent is both announced and left as the inbox notice.
  EXPECT_EQ(announced, (std::vector<std::string>{"Asked web to wait"}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Asked web to wait");

  service.answer("router.send", {{"outcome", "blocked"}, {"message", "web is busy."}});
  EXPECT_EQ(ask("web", false).message, "web is busy.");
  // A refusal comes back as the outcome failed with the service's message. The refusal's own code,
  // gone, isn't used as the outcome, so it can't be mistaken for the case with no words.
  service.refuse("router.send", "gone", "web isn't running any more.");
  EXPECT_EQ(ask("web", false), VornKit::SendOutcome("failed", "web isn't running any more."));
  // Still the one announcement from the sent message: neither the blocked nor the refused request
  // adds another.
  EXPECT_EQ(announced.size(), 1u);
}

}  // namespace
}  // namespace VornKitTest
