/*
 * Checks the book of agents taken over from a Mac, as a value in memory and as JSON on disk. Aways
 * and agents are built by two helpers or parsed from one sample text, then driven through the
 * book's calls, and state, return values and exact bytes are compared. The file tests pin the
 * layout, the defaults for missing keys and what survives a damaged or oversized file. The others
 * pin how states move as agents end or time runs out, and which agents and questions a lookup
 * reaches. Times are plain numbers passed in, so nothing waits on a clock.
 */
#include "cloud/moved/moved.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::moved::Agent;
using cloud::moved::Answer;
using cloud::moved::Away;
using cloud::moved::Kept;
using Json = nlohmann::json;
using snapshot_test::mode_of;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

// The fixed values here, `at` 100 among them, are those of the sample text below, and the byte
// comparison with it fails if one of them changes. Question, answer, `applied` and `ended_at` keep
// their defaults, which the sample shows as null and 0.
Agent agent(std::string mark, std::string target, std::string state) {
  Agent g;
  g.mark_id = std::move(mark);
  g.target = std::move(target);
  g.name = "api";
  g.project = "api";
  g.kind = "claude";
  g.title = "";
  g.from = "the Mac";
  g.state = std::move(state);
  g.at = 100;
  return g;
}

// `running_s` and `skipped` are left at their defaults, 0 and an empty list. The device id matters
// beyond the sample: a failed away that has one doesn't count among those that took nothing over.
Away away(std::string id, std::string state, std::vector<Agent> agents) {
  Away a;
  a.away_id = std::move(id);
  a.reason = "gone";
  a.at = 50;
  a.device_id = "mac1";
  a.state = std::move(state);
  a.agents = std::move(agents);
  return a;
}

// One away with one agent, as the take-over books it, then as it goes on.
const std::string kTaking = R"({
  "v": 1,
  "aways": [
    {
      "away_id": "a1",
      "reason": "gone",
      "at": 50,
      "device_id": "mac1",
      "running_s": 0,
      "state": "taking",
      "agents": [
        {
          "mark_id": "m1",
          "target": "t1",
          "name": "api",
          "project": "api",
          "kind": "claude",
          "title": "",
          "from": "the Mac",
          "state": "starting",
          "applied": 0,
          "question": null,
          "answer": null,
          "at": 100,
          "ended_at": null
        }
      ],
      "skipped": []
    }
  ]
})";

TEST(MovedBook, FileFollowsEveryStateByteForByte) {
  TempDir dir;
  const fs::path file = dir / "moved.json";
  cloud::moved::Book book = cloud::moved::Book::load(file);
  EXPECT_EQ(book, (cloud::moved::Book{1, {}}));
  ASSERT_TRUE(book.save(file));
  // A new book is written with its version and an empty list, and the text has no newline at its
  // end. The mode lets the owner alone read the file.
  EXPECT_EQ(read(file), "{\n  \"v\": 1,\n  \"aways\": []\n}");
  EXPECT_EQ(mode_of(file), 0600u);

  book.aways.push_back(away("a1", "taking", {agent("m1", "t1", "starting")}));
  ASSERT_TRUE(book.save(file));
  EXPECT_EQ(read(file), kTaking);

  // A question kept, answered, then the agent ended by the Mac.
  auto& g = book.aways[0].agents[0];
  // `g` points into the book's vectors, so no away or agent may be added while it is in use. The
  // book doesn't move to these states by itself here; the test sets them by hand.
  book.aways[0].state = "started";
  g.state = "waiting";
  // The offer is plain JSON with sorted keys, so `choices` is written before `prompt` although it
  // is given after it. The book's own fields keep their declared order instead.
  g.question = Kept{"q1", Json{{"prompt", "Go?"}, {"choices", {{{"key", 1}, {"label", "Yes"}}}}}, 120};
  ASSERT_TRUE(book.save(file));
  EXPECT_NE(read(file).find(R"("question": {
            "question_id": "q1",
            "offer": {
              "choices": [
                {
                  "key": 1,
                  "label": "Yes"
                }
              ],
              "prompt": "Go?"
            },
            "at": 120
          },)"),
            std::string::npos);
  // The values go by position: key, text, ticked, label, prompt, detail, at, pressed, told_at.
  // Answering clears the question in the same step, so the file below shows a null question beside
  // the answer.
  Answer answer{1, std::nullopt, std::vector<int64_t>{2}, "Yes", "Go?", std::nullopt, 130, true, 131};
  ASSERT_TRUE(book.answered("q1", answer));
  ASSERT_TRUE(book.save(file));
  EXPECT_NE(read(file).find(R"("question": null,
          "answer": {
            "key": 1,
            "text": null,
            "ticked": [
              2
            ],
            "label": "Yes",
            "prompt": "Go?",
            "detail": null,
            "at": 130,
            "pressed": true,
            "told_at": 131
          },)"),
            std::string::npos);
  // The agent was waiting, which still counts as live, so its target is returned. It was the only
  // agent of a started away, so the away ends with it.
  EXPECT_EQ(book.end("m1", 200), "t1");
  ASSERT_TRUE(book.save(file));
  const std::string ended = read(file);
  EXPECT_NE(ended.find("\"state\": \"ended\",\n          \"applied\""), std::string::npos);
  EXPECT_NE(ended.find("\"ended_at\": 200\n"), std::string::npos);
  EXPECT_NE(ended.find("\"running_s\": 0,\n      \"state\": \"ended\","), std::string::npos);
  EXPECT_NE(ended.back(), '\n');

  // What was saved loads as the same book and saves as the same bytes.
  cloud::moved::Book again = cloud::moved::Book::load(file);
  EXPECT_EQ(again, book);
  EXPECT_EQ(again.text(), ended);
}

// Only a missing version tells a parsed empty object from a fresh book: it reads as 0, where a
// fresh book has 1.
TEST(MovedBook, ReadsMissingKeysAsTheirDefaults) {
  auto empty = cloud::moved::parse("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (cloud::moved::Book{0, {}}));

  Json value = Json::parse(kTaking);
  value["aways"][0].erase("running_s");
  value["aways"][0].erase("skipped");
  for (const char* key : {"applied", "question", "answer", "ended_at"}) value["aways"][0]["agents"][0].erase(key);
  // An unknown key is no error, and it isn't kept: the text written back equals the sample, which
  // has no such key.
  value["aways"][0]["agents"][0]["unknown"] = 1;
  auto loaded = cloud::moved::parse(value.dump());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->text(), kTaking);
}

// Four ways to be unreadable: no JSON at all, an agent without its target, `at` given twice in one
// away, and an array in place of the object. So the target is required, unlike the keys that have
// defaults. The old bytes stay whole under the new name, and one line is said about it.
TEST(MovedBook, UnreadableFileIsSetAsideAndTheBookStartsFresh) {
  std::string no_target = kTaking;
  const std::string target_line = "          \"target\": \"t1\",\n";
  no_target.erase(no_target.find(target_line), target_line.size());
  std::string twice = kTaking;
  twice.insert(twice.find("\"reason\""), "\"at\": 1, ");
  for (const std::string& bad : {std::string("not json"), no_target, twice, std::string("[1, []]")}) {
    TempDir dir;
    const fs::path file = dir / "moved.json";
    write(file, bad);
    testing::internal::CaptureStderr();
    cloud::moved::Book book = cloud::moved::Book::load(file);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(book, (cloud::moved::Book{1, {}})) << bad;
    EXPECT_FALSE(fs::exists(file)) << bad;
    EXPECT_EQ(read(dir / "moved.json.unreadable"), bad);
    EXPECT_TRUE(said.starts_with("host: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// A file grown past any take-over's writing keeps its real aways: each
// flood below sits between two real ones, under bounds lowered to keep the
// file a few MiB.
TEST(MovedBook, AFloodedFileKeepsItsRealAways) {
  // One away may take 65,536 bytes and all together 1,048,576. The 4000 skipped entries below come
  // to over 120,000 bytes, past the first bound; the 3 MiB reason is past both.
  const cloud::moved::Bounds bounds{.most_away_bytes = 64 << 10, .most_bytes = 1 << 20};
  const Json real = Json::parse(kTaking)["aways"][0];
  const auto real_one = [&](const std::string& id) {
    Json a = real;
    a["away_id"] = id;
    return a.dump();
  };
  // Failed, with no device, no agents and nothing skipped: such an away took nothing over, and
  // these are counted against their own bound.
  const auto untaken = [](const std::string& id) {
    return Json{{"away_id", id}, {"reason", "gone"}, {"at", 1}, {"device_id", ""}, {"state", "failed"}}.dump();
  };
  const auto many = [](int n, const std::function<std::string(int)>& one) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + one(i);
    return out;
  };
  Json big = real;
  big["skipped"] = Json::array();
  for (int i = 0; i < 4000; ++i) big["skipped"].push_back({{"mark_id", "m" + std::to_string(i)}, {"why", "flood"}});
  Json long_reason = real;
  long_reason["reason"] = std::string(3 << 20, 'r');
  const struct {
    std::string name, flood;
    std::optional<size_t> between;  // the flood's aways kept between the two real ones; none: the last is lost too
  } cases[] = {
      {"an away larger than any", big.dump(), 0},
      {"one text of MiBs", long_reason.dump(), 0},
      {"an id given twice", real_one("first"), 0},
      {"an id longer than ids are", real_one(std::string(cloud::moved::most_away_id + 1, 'x')), 0},
      {"untaken aways past their bound",
       many(cloud::moved::most_untaken + 5, [&](int i) { return untaken("u" + std::to_string(i)); }),
       cloud::moved::most_untaken},
      {"more aways than a book holds", many(6000, [&](int i) { return real_one("f" + std::to_string(i)); }),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "moved.json";
    // The file is joined as text so that the flood sits exactly between the two real aways. The
    // ignored 2 MiB text comes first and is alone twice the byte bound, yet the first away must
    // still be kept, so text that isn't kept doesn't use up the bound.
    write(file, R"({"v": 1, "ignored": ")" + std::string(2 << 20, 'i') + R"(", "aways": [)" + real_one("first") + "," +
                    c.flood + "," + real_one("last") + "]}");
    testing::internal::CaptureStderr();
    const cloud::moved::Book book = cloud::moved::Book::load(file, bounds);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_GE(book.aways.size(), 2u);
    const Json kept = Json::parse(book.text())["aways"];
    EXPECT_EQ(kept[0], Json::parse(real_one("first"))) << "kept whole";
    if (c.between) {
      EXPECT_EQ(book.aways.size(), *c.between + 2);
      EXPECT_EQ(book.aways.back().away_id, "last");
    } else {
      // An away here takes about 300 bytes, so 6000 of them pass 1 MiB before the last real one is
      // reached. What is kept must fit the bound, and the last away is lost.
      size_t bytes = 0;
      for (const auto& a : kept) bytes += a.dump().size();
      EXPECT_LE(bytes, bounds.most_bytes);
      EXPECT_NE(book.aways.back().away_id, "last");
    }
    // Five more than the bound are given, so u0 to u4 go and u5 follows the first real away.
    if (c.between == cloud::moved::most_untaken) {
      EXPECT_EQ(book.aways[1].away_id, "u5") << "the newest untaken stay";
    }
    EXPECT_TRUE(fs::exists(file)) << "not set aside";
    EXPECT_TRUE(said.starts_with("host: moved.json: left out ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST(MovedBook, EndEndsLiveAgentsOfTheMarkAndSweepsStartedAways) {
  cloud::moved::Book book{1,
                          {away("a1", "started", {agent("m1", "t1", "capped")}),
                           away("a2", "started", {agent("m2", "t2", "working"), agent("m2", "t3", "idle")}),
                           away("a3", "failed", {agent("m3", "t4", "failed")})}};
  // The mark's one agent is capped, so there is no live target to return and its `ended_at` stays
  // unset. The call still ends the first away, which is started with no live agent left. The
  // second has live agents, and the third failed, so both stay as they are.
  EXPECT_EQ(book.end("m1", 10), std::nullopt);
  EXPECT_EQ(book.aways[0].state, "ended");
  EXPECT_EQ(book.aways[0].agents[0].ended_at, std::nullopt);
  EXPECT_EQ(book.aways[1].state, "started");
  EXPECT_EQ(book.aways[2].state, "failed");

  // Both agents of the mark are live and both end, but one target is returned, that of the later
  // one.
  EXPECT_EQ(book.end("m2", 20), "t3");
  EXPECT_EQ(book.aways[1].state, "ended");
  for (const auto& g : book.aways[1].agents) {
    EXPECT_EQ(g.state, "ended");
    EXPECT_EQ(g.ended_at, 20);
  }
}

TEST(MovedBook, RanCapsAnAwayAtSixHoursOnce) {
  cloud::moved::Book book{1,
                          {away("a1", "started", {agent("m1", "t1", "working"), agent("m2", "t2", "ended")}),
                           away("a2", "failed", {agent("m3", "t3", "failed")})}};
  // Ten seconds short of the cap of 21,600. The negative step adds nothing, 9 more gives 21,599,
  // and the last second reaches the cap.
  book.aways[0].running_s = 21'590;
  EXPECT_TRUE(book.ran(-5, 1).empty());
  EXPECT_EQ(book.aways[0].running_s, 21'590);
  EXPECT_TRUE(book.ran(9, 2).empty());
  EXPECT_EQ(book.aways[0].running_s, 21'599);

  auto capped = book.ran(1, 3);
  ASSERT_EQ(capped.size(), 1u);
  EXPECT_EQ(capped[0].first, "a1");
  // Only targets that were still live are handed back; t2 had ended before and keeps its state.
  EXPECT_EQ(capped[0].second, std::vector<std::string>{"t1"});
  EXPECT_EQ(book.aways[0].state, "capped");
  EXPECT_EQ(book.aways[0].agents[0].state, "capped");
  EXPECT_EQ(book.aways[0].agents[0].ended_at, 3);
  EXPECT_EQ(book.aways[0].agents[1].state, "ended");
  EXPECT_EQ(book.aways[1].running_s, 0);

  // A capped away gathers no more time, so it isn't reported a second time. The failed one never
  // gathered any.
  EXPECT_TRUE(book.ran(100, 4).empty());
  EXPECT_EQ(book.aways[0].running_s, 21'600);
}

TEST(MovedBook, RowsKeepEndedAgentsForAWeek) {
  cloud::moved::Book book{1, {away("a1", "ended", {agent("m1", "t1", "ended")})}};
  book.aways[0].running_s = 7;
  book.aways[0].agents[0].ended_at = 1000;
  // A week is 604,800 seconds and its last second counts: ended at 1000, the agent still has a row
  // at 605,800 and none at 605,801.
  auto rows = book.rows(1000 + 604'800);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dump(), R"({"at":100,"away_id":"a1","from":"the Mac","kind":"claude","mark_id":"m1","name":"api",)"
                            R"("project":"api","running_s":7,"state":"ended","target":"t1","title":""})");
  EXPECT_TRUE(book.rows(1000 + 604'801).empty());
}

// An away is booked once; the failed aways that took nothing over are
// kept up to a bound, the oldest going first, and no other away goes.
TEST(MovedBook, TakeBooksAnIdOnceAndBoundsTheUntakenAways) {
  cloud::moved::Book book;
  Away real = away("real", "started", {agent("m1", "t1", "working")});
  Away skipped = away("skipped", "failed", {});
  skipped.device_id = "";
  skipped.skipped = {Json{{"mark_id", "m2"}, {"why", "not_working"}}};
  Away read = away("read", "failed", {});
  // None of these three may be dropped, each for its own reason: the first is started with an
  // agent, the second has a skipped entry, the third has a device id.
  book.aways = {real, skipped, read};
  for (size_t i = 0; i < cloud::moved::most_untaken; ++i) {
    ASSERT_TRUE(book.take("junk" + std::to_string(i), "gone", 5));
    EXPECT_EQ(book.aways.back().state, "taking");
    book.aways.back().state = "failed";
  }
  EXPECT_FALSE(book.take("junk3", "gone", 6)) << "named again";
  EXPECT_FALSE(book.take("real", "gone", 6));
  ASSERT_EQ(book.aways.size(), 3 + cloud::moved::most_untaken);

  // The bound is full of failed aways, so junk0 makes room for the new one and the size stays the
  // same.
  ASSERT_TRUE(book.take("next", "button", 7));
  ASSERT_EQ(book.aways.size(), 3 + cloud::moved::most_untaken);
  EXPECT_EQ(book.aways[0], real);
  EXPECT_EQ(book.aways[1], skipped);
  EXPECT_EQ(book.aways[2], read);
  EXPECT_EQ(book.aways[3].away_id, "junk1") << "the oldest untaken one went";
  EXPECT_EQ(book.aways.back(), (Away{.away_id = "next", .reason = "button", .at = 7, .state = "taking"}));
  // One still being taken isn't one that failed: it stays.
  book.aways[3].state = "taking";
  book.aways.back().state = "failed";
  // With junk1 being taken and the newest failed, one place is free, so this take drops nothing.
  // Once it has failed too the bound is full again, and the next take drops junk2, the oldest
  // failed one; junk1 is older but stays.
  ASSERT_TRUE(book.take("more", "gone", 8));
  book.aways.back().state = "failed";
  ASSERT_TRUE(book.take("after", "gone", 9));
  EXPECT_EQ(book.aways[3].away_id, "junk1");
  EXPECT_EQ(book.aways[4].away_id, "junk3");
}

TEST(MovedBook, LookupsTakeLiveAgentsOnly) {
  cloud::moved::Book book{1,
                          {away("a1", "started", {agent("m1", "t1", "ended"), agent("m2", "t2", "waiting")}),
                           away("a2", "started", {agent("m1", "t1", "working")})}};
  book.aways[0].agents[0].question = Kept{"q0", Json::object(), 1};
  book.aways[0].agents[1].question = Kept{"q1", Json{{"prompt", "p"}}, 2};
  // The first away also has a t1, but it ended, so the search goes on to the live one in the
  // second. The pointers lead into the book and hold only until its vectors change.
  EXPECT_EQ(book.agent_mut("t1"), &book.aways[1].agents[0]);
  EXPECT_EQ(book.live_mark("m1"), &book.aways[1].agents[0]);
  EXPECT_EQ(book.agent_mut("t9"), nullptr);
  EXPECT_EQ(book.targets(), (std::vector<std::string>{"t2", "t1"}));
  // q0 isn't listed because its agent has ended, though an answer to it is still accepted below.
  auto kept = book.kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], std::make_tuple(std::string("q1"), std::string("t2"), Json{{"prompt", "p"}}));

  // Answers reach a kept question whatever the agent's state, once.
  Answer answer;
  answer.label = "Yes";
  EXPECT_FALSE(book.answered("q9", answer));
  EXPECT_TRUE(book.answered("q0", answer));
  EXPECT_EQ(book.aways[0].agents[0].answer, answer);
  EXPECT_FALSE(book.aways[0].agents[0].question);
  EXPECT_FALSE(book.answered("q0", answer));
}

TEST(MovedBook, LabelOfAnAnswer) {
  const Json offer{{"choices", {{{"key", 1}, {"label", "Yes"}}, {{"key", 2}, {"label", "No"}}, {{"key", 4}}}}};
  // When `choices` isn't a list, the label is looked up in `options`.
  const Json options{{"choices", "none"}, {"options", {{{"key", 3}, {"label", "Maybe"}}}}};
  struct Case {
    // A reference, so the last case's temporary array lives on only because the cases are
    // aggregates set up with braces; with a constructor it would dangle.
    const Json& offer;
    int64_t key;
    std::optional<std::string> text;
    std::optional<std::vector<int64_t>> ticked;
    std::string want;
  };
  // Words that aren't empty win over everything, then the ticked keys, then the key. Ticked labels
  // keep the order of ticking and unknown keys drop out: 2 and 9 give "No", 2 and 1 give "No,
  // Yes". A key without a label becomes "option" and its number.
  const Case cases[] = {
      {offer, 1, "my words", std::nullopt, "my words"},
      {offer, 2, "", std::nullopt, "No"},
      {offer, 0, std::nullopt, std::vector<int64_t>{2, 9}, "No"},
      {offer, 0, std::nullopt, std::vector<int64_t>{2, 1}, "No, Yes"},
      {offer, 0, std::nullopt, std::vector<int64_t>{}, ""},
      {offer, 3, std::nullopt, std::nullopt, "option 3"},
      {offer, 4, std::nullopt, std::nullopt, "option 4"},
      {options, 3, std::nullopt, std::nullopt, "Maybe"},
      {Json::array(), -1, std::nullopt, std::nullopt, "option -1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cloud::moved::label_of(c.offer, c.key, c.text, c.ticked), c.want) << c.want;
  }
}

TEST(MovedBook, CarriedKeyOnlyForTheSameQuestionWithinTenMinutes) {
  const Json offer{{"prompt", "Run it?"},
                   {"detail", "make"},
                   {"choices",
                    {{{"key", 1}, {"label", "Yes"}},
                     {{"key", 2}, {"label", "Yes, and DON'T ASK AGAIN for make"}},
                     {{"key", 3}, {"label", "Always"}, {"lasting", true}},
                     {{"key", 4}, {"label", "Chat about this"}}}}};
  // `at` is 0 and `told_at` 1000, so the ten minutes are seen to run from the telling: 1600 is
  // still in time, 1601 is not.
  auto told = [](int64_t key, std::string label) {
    return Answer{key, std::nullopt, std::nullopt, std::move(label), "Run it?", "make", 0, false, 1000};
  };
  EXPECT_EQ(cloud::moved::carried_key(told(1, "Yes"), offer, 1600), 1);
  EXPECT_EQ(cloud::moved::carried_key(told(1, "Yes"), offer, 1601), std::nullopt);
  // Lasting choices aren't carried over, whether the label says so in any letter case or the flag
  // does. The fourth has neither and is refused as well. The last check has a known key whose
  // label no longer matches.
  EXPECT_EQ(cloud::moved::carried_key(told(2, "Yes, and DON'T ASK AGAIN for make"), offer, 1001), std::nullopt);
  EXPECT_EQ(cloud::moved::carried_key(told(3, "Always"), offer, 1001), std::nullopt);
  EXPECT_EQ(cloud::moved::carried_key(told(4, "Chat about this"), offer, 1001), std::nullopt);
  EXPECT_EQ(cloud::moved::carried_key(told(1, "No"), offer, 1001), std::nullopt);

  // Each copy differs from the accepted answer in one field. An empty list of ticks is enough to
  // refuse it, as is a detail missing on one side only.
  Answer pressed = told(1, "Yes");
  pressed.pressed = true;
  Answer untold = told(1, "Yes");
  untold.told_at.reset();
  Answer ticked = told(1, "Yes");
  ticked.ticked = std::vector<int64_t>{};
  Answer other_detail = told(1, "Yes");
  other_detail.detail.reset();
  for (const auto& a : {pressed, untold, ticked, other_detail}) {
    EXPECT_EQ(cloud::moved::carried_key(a, offer, 1001), std::nullopt);
  }
  // With the detail missing on both sides the questions match again, and the key is carried.
  Json no_detail = offer;
  no_detail.erase("detail");
  EXPECT_EQ(cloud::moved::carried_key(other_detail, no_detail, 1001), 1);
}

}  // namespace
