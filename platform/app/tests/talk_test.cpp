// The app's talk commands over a scripted service: each sends its one
// request with the right parameters and says what came back in the app's
// words.
#include "app_world.h"
#include "talk.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// The name and project shape shared by a message's two ends, a thread's two agents and the allowed
// pairs. The fixed project is why the book prints "site → site".
Json talkAgent(const std::string& name) { return {{"name", name}, {"project", "site"}}; }

// Message 17 belongs to thread t1 and has the same two agents as `thread()` below, so the two can
// be served together. A test that needs another status changes its own copy.
Json waitingAsk() {
  return {{"id", 17},
          {"thread", "t1"},
          {"from", talkAgent("w1")},
          {"to", talkAgent("w2")},
          {"kind", "ask"},
          {"text", "Which port does the dev server use?"},
          {"at", 0},
          {"status", "waiting"}};
}

// An open thread, or one already answered. Its count of 2 is larger than the one message the tests
// serve with it, so "2 messages · 1 waiting for you" has to come from these fields and not from
// counting messages.
Json thread(bool resolved) {
  Json t{{"id", "t1"},
         {"asker", talkAgent("w1")},
         {"asked", talkAgent("w2")},
         {"turns", 1},
         {"paused", false},
         {"count", 2},
         {"waiting", 1},
         {"last_at", 0}};
  if (resolved) {
    t["resolved"] = true;
    t["answer"] = "It listens on 8080 by default.";
    t["last_at"] = 4102444800;  // far ahead, so it doesn't fold away
  }
  return t;
}

class VornAppTalk : public ::testing::Test, public AppWorld {
 protected:
  // Answers are set before the test body runs. A test that needs something else answers the same
  // method again, and the later answer is the one used.
  VornAppTalk() {
    // Two of these values show up in the book: 4 turns with the thread's 1 gives "Turn 1 of 4",
    // and the level decides how the first book explains that every message waits.
    service.answer("settings.get", {{"threshold_secs", nullptr},
                                    {"never_send_to_model", false},
                                    {"provider_key_set", false},
                                    {"model", "m"},
                                    {"model_is_default", true},
                                    {"models", Json::array()},
                                    {"configured", true},
                                    {"talk_turns", 4},
                                    {"talk_level", "ask_every_time"}});
    // One item of each kind, so each section of the book has something to print. The allowed pair
    // runs from w1 to w3 only: revoking w1 w3 finds it, and w3 w1 doesn't.
    service.answer("talk.list",
                   {{"threads", {thread(false)}},
                    {"messages", {waitingAsk()}},
                    {"notes", {{{"topic", "ports"}, {"from", "you"}, {"text", "8080 is taken"}, {"at", 0}}}},
                    {"allowed", {{{"from", talkAgent("w1")}, {"to", talkAgent("w3")}}}}});
    // These replies are empty, so the words the tests expect after each action are the app's own.
    for (const char* method :
         {"talk.decide", "talk.stop", "talk.resume", "talk.dismiss", "talk.revoke", "talk.note", "talk.clear"})
      service.answer(method, Json::object());
    service.answer("talk.ask", {{"thread", "t9"}, {"message", 3}});
  }
};

TEST_F(VornAppTalk, TheBookShowsWhatWaitsTheThreadsNotesAndAllowedPairs) {
  EXPECT_FALSE(type("talk"));
  const auto said = heard();
  // Each piece is looked for by itself, so this holds the wording but not the order of the
  // sections. Several pieces stop at a separator, leaving what follows it unchecked.
  for (const char* shown :
       {"Waiting for you", "#17 w1 asks w2 · site → site · ", "Which port does the dev server use?",
        " · waiting for you\n", "w2 isn't running, so this waits until it is. Its reply comes back to you first.",
        "t1: w1 ↔ w2 · 2 messages · 1 waiting for you", "Turn 1 of 4 before Vorn stops to ask you", "ports (you, ",
        "w1 → w3"})
    EXPECT_NE(said.find(shown), std::string::npos) << shown << "\n" << said;
  EXPECT_EQ(said.find("\n    · "), std::string::npos) << "a line of its own opens with no separator\n" << said;
}

// The thread is both paused and stopped, and the person's stop must win: the book says "Stopped by
// you" and leaves "Paused after" out.
TEST_F(VornAppTalk, AThreadStoppedSaysItsOwnTurnsAndADismissedOneIsNotListed) {
  Json stopped = thread(false);
  // Zero differs from both the helper's 1 turn and the setting's 4, so the line can only be right
  // if it reads this thread's own count.
  stopped["turns"] = 0;
  stopped["paused"] = true;
  stopped["stopped"] = true;
  // The service still lists this thread with its mark. Leaving it out is the app's work.
  Json dismissed = thread(false);
  dismissed["id"] = "t2";
  dismissed["dismissed"] = true;
  service.answer("talk.list", {{"threads", {stopped, dismissed}},
                               {"messages", Json::array()},
                               {"notes", Json::array()},
                               {"allowed", Json::array()}});
  type("talk");
  const auto said = heard();
  EXPECT_NE(said.find("Stopped by you after 0 turns"), std::string::npos) << said;
  EXPECT_EQ(said.find("Paused after"), std::string::npos) << said;
  EXPECT_EQ(said.find("t2:"), std::string::npos) << said;
}

// The text right after the summary is compared, not just searched for, so an extra line fails too.
// A declined message drops the turn line, while a waiting one adds no line of its own and "Notes"
// follows at once.
TEST_F(VornAppTalk, AThreadShowsWhatBecameOfItsNewestMessage) {
  struct Case {
    std::string status;
    std::string shown;  // the thread's lines after its summary
  } cases[] = {
      {"declined", "    #17 was declined: w2 didn't get it.\n"},
      {"approved", "    Turn 1 of 4 before Vorn stops to ask you\n    #17 is sent: w2 gets it when it's free.\n"},
      {"delivered", "    Turn 1 of 4 before Vorn stops to ask you\n    #17 reached w2.\n"},
      {"waiting", "    Turn 1 of 4 before Vorn stops to ask you\nNotes\n"},
  };
  for (const auto& c : cases) {
    Json message = waitingAsk();
    message["status"] = c.status;
    service.answer("talk.list",
                   {{"threads", {thread(false)}},
                    {"messages", {message}},
                    {"notes", {{{"topic", "ports"}, {"from", "you"}, {"text", "8080 is taken"}, {"at", 0}}}},
                    {"allowed", Json::array()}});
    type("talk");
    const auto said = heard();
    // The search starts from the summary because the first book also prints an introduction and
    // its other sections ahead of it.
    const std::string head = "t1: w1 ↔ w2 · 2 messages · 1 waiting for you\n";
    // This has to stop the test: with no match, adding the length to npos wraps round, and the
    // comparison below would read from an unrelated place.
    ASSERT_NE(said.find(head), std::string::npos) << c.status << "\n" << said;
    EXPECT_EQ(said.substr(said.find(head) + head.size(), c.shown.size()), c.shown) << c.status << "\n" << said;
  }
}

TEST_F(VornAppTalk, TheFirstBookSaysWhatAgentsTalkingMeansAtTheLevelSetThenNeverAgain) {
  const std::string intro = "Your agents can ask each other. Every message waits for you first.\n";
  type("talk");
  // Only the opening is compared, since the book itself follows the introduction in the same
  // output.
  EXPECT_EQ(heard().substr(0, intro.size()), intro);
  type("talk");
  EXPECT_EQ(heard().find("Your agents can ask each other."), std::string::npos);
}

// The table also holds how words are read: "17" and "#17" give the same number, a note's first
// word is its topic, and revoke sends whole agents with their projects, which were not typed.
TEST_F(VornAppTalk, EachActionSendsItsRequest) {
  struct Case {
    std::string typed;
    std::string method;
    Json params;
    std::string said;
  } cases[] = {
      {"talk send 17", "talk.decide", {{"message", 17}, {"action", "send"}}, "Sent.\n"},
      {"talk decline #17", "talk.decide", {{"message", 17}, {"action", "decline"}}, "Declined.\n"},
      {"talk edit 17 Use 9090.",
       "talk.decide",
       {{"message", 17}, {"action", "edit"}, {"text", "Use 9090."}},
       "Sent as you wrote it.\n"},
      {"talk always 17 back",
       "talk.decide",
       {{"message", 17}, {"action", "always"}, {"back", true}},
       "Sent, and allowed from now on.\n"},
      {"talk stop t1", "talk.stop", {{"thread", "t1"}}, "Stopped.\n"},
      {"talk resume t1", "talk.resume", {{"thread", "t1"}}, "Going on.\n"},
      {"talk dismiss t1", "talk.dismiss", {{"thread", "t1"}}, "Dismissed.\n"},
      {"talk note ports 8081 is free", "talk.note", {{"topic", "ports"}, {"text", "8081 is free"}}, "Noted.\n"},
      {"talk clear", "talk.clear", Json::object(),
       "The threads, messages and notes are cleared; the allowed pairs stay.\n"},
      {"talk ask w1 w2 Is the build green?",
       "talk.ask",
       {{"from", "w1"}, {"to", "w2"}, {"text", "Is the build green?"}},
       "Asked w2 (thread t9).\n"},
      {"talk revoke w1 w3",
       "talk.revoke",
       {{"from", talkAgent("w1")}, {"to", talkAgent("w3")}},
       "w1 asks you first again before it messages w3.\n"},
  };
  for (const auto& c : cases) {
    // Several rows use the same method, so calls are counted from before each one. Exactly one
    // more means nothing was sent twice, and makes the last call this row's.
    const auto before = service.calls(c.method).size();
    type(c.typed);
    ASSERT_EQ(service.calls(c.method).size(), before + 1) << c.typed;
    EXPECT_EQ(service.calls(c.method).back(), c.params) << c.typed;
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
}

// Some refusals come from the service and are repeated after "Not done" or "Not asked"; the others
// are the app's own. Asking w9 fails on the app's list, while w2 is listed and gets as far as the
// service's refusal.
TEST_F(VornAppTalk, MistakesAndRefusalsAreSaid) {
  service.refuse("talk.decide", "talk_refused", "That message was already decided.");
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"talk send 17", "Not done: That message was already decided.\n"},
      {"talk send soon", "Which message? Give its number as talk lists it (#17 or 17).\n"},
      {"talk edit 17", "talk edit <message> <new words>: give the words it should say instead.\n"},
      {"talk stop", "talk stop <thread>: the thread's id as talk lists it.\n"},
      {"talk revoke w3 w1", "w3 → w1 isn't allowed without asking you.\n"},
      {"talk wave", "No talk action “wave”: help talk lists them.\n"},
      {"talk ask w1 w9 Is it green?", "Not asked: No agent “w9” is listed.\n"},
      {"talk ask w1 w2 Is it green?", "Not asked: Only agents in Vorn's terminals can ask each other.\n"},
  };
  service.refuse("talk.ask", "no_agent", "Only agents in Vorn's terminals can ask each other.");
  list(Json::array({entry("w1"), entry("w2")}));  // listed, but w2 runs outside Vorn's terminals
  for (const auto& c : cases) {
    type(c.typed);
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
}

TEST_F(VornAppTalk, NewWaitingMessagesAndEndedThreadsAreSaidOnce) {
  // One object is kept through the whole test because it remembers what was already there or said.
  // A new one for each poll would take everything as old.
  VornApp::TalkNotices notices;
  // The poll must come first: it brings the new inbox into the model, which is what the notices
  // then compare.
  auto withTalk = [&](Json waiting, Json threads) {
    Json inbox = inboxOf(Json::array({entry("w1"), entry("w2")}));
    inbox["talk"] = {{"waiting", waiting}, {"threads", threads}};
    service.answer("inbox.list", inbox);
    poll();
    notices.after(*model);
  };
  withTalk(Json::array(), Json::array({thread(false)}));  // what was there at start isn't news
  EXPECT_EQ(heard(), "");
  // Two kinds of news at once: message 17 is new, and thread t1, open at the start, now has an
  // answer. Knowing a thread already doesn't silence its ending.
  withTalk(Json::array({waitingAsk()}), Json::array({thread(true)}));
  EXPECT_EQ(heard(),
            "w1 asks w2: Which port does the dev server use? (:talk send 17 or :talk decline 17)\n"
            "w2 answered w1: It listens on 8080 by default.\n");
  // The same inbox again, as a later poll would bring it while nothing has changed, must say
  // nothing.
  withTalk(Json::array({waitingAsk()}), Json::array({thread(true)}));
  EXPECT_EQ(heard(), "");
}

}  // namespace
}  // namespace VornKitTest
