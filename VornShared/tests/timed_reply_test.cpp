/*
 * Checks which inbox replies can be reduced to their changed clock numbers. Each row gives a
 * TimedReply the earlier line and inboxTimedPlaces, then passes the later line to numbersIn with
 * the id "7". The answer is a list of the numbers that moved when nothing but they and the id
 * differ, and nullopt when something else differs or the line can't be read this way. An empty
 * list is thus not the same as nullopt: it says that no timed number moved. The lines are raw
 * text, so spacing, escapes and repeated keys stay as written.
 */
#include "vornshared/client/timed_reply.h"

#include "vornshared/models/inbox_list.h"

#include <gtest/gtest.h>

#include <string>

using namespace VornShared;

namespace {

using Numbers = std::optional<std::vector<TimedNumber>>;

// An inbox reply line to request 7 whose entries' members follow `entries`.
std::string line(const std::string& entries, const std::string& id = "7") {
  // Puts `entries` in as it stands, so a row can hold what a JSON writer would not produce, such
  // as 01 or the same key twice. The id goes in as a JSON string.
  return R"({"id":")" + id + R"(","result":{"entries":[)" + entries + R"(],"waiting":0}})";
}

// The second entry lacks quiet_since, which shows that an entry need not hold every timed number.
constexpr std::string_view kTwo = R"({"label":"Idle","waited_ms":1000,"quiet_since":5},{"waited_ms":2000})";

}  // namespace

// A timed member counts only directly in an entry of result.entries, spelled without escapes and
// once per entry. Its value must be a plain whole number from 0 up that fits 64 bits: -1, 1.5, 01
// and twenty nines are refused. Spaces may stand between tokens, but only where the earlier line
// had them.
TEST(TimedReply, ReadsOnlyTheClocksNumbersAgainstTheReplyBefore) {
  struct Case {
    std::string name;
    // `before` may answer another request, as the first row's id 6 does; `now` must carry the id
    // asked for.
    std::string before, now;
    // Each TimedNumber is the entry's index, the member's (0 for waited_ms, 1 for quiet_since) and
    // the new value. {1, 0, 61000} is the second entry's wait; the first entry's unchanged 1000
    // and 5 aren't listed. A value may also go down, as 1000 to 0 does.
    Numbers want;
  } cases[] = {
      {"only the id moved", line(std::string(kTwo), "6"), line(std::string(kTwo)), std::vector<TimedNumber>{}},
      {"a wait", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":1000,"quiet_since":5},{"waited_ms":61000})"),
       std::vector<TimedNumber>{{1, 0, 61000}}},
      {"both numbers, in their records", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":0,"quiet_since":12},{"waited_ms":2000})"),
       std::vector<TimedNumber>{{0, 0, 0}, {0, 1, 12}}},
      {"spaces between tokens", R"( {"id" : "6", "result":{"entries":[ {"waited_ms": 1000 } ]}} )",
       R"( {"id" : "7", "result":{"entries":[ {"waited_ms": 20 } ]}} )", std::vector<TimedNumber>{{0, 0, 20}}},
      {"spaces that moved", line(std::string(kTwo)), " " + line(std::string(kTwo)), std::nullopt},
      {"another member", line(std::string(kTwo)),
       line(R"({"label":"Needs you","waited_ms":1000,"quiet_since":5},{"waited_ms":2000})"), std::nullopt},
      {"an entry more", line(std::string(kTwo)), line(std::string(kTwo) + R"(,{"waited_ms":2000})"), std::nullopt},
      {"a number that went null", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":1000,"quiet_since":null},{"waited_ms":2000})"), std::nullopt},
      {"a null that became a number", line(R"({"waited_ms":1000,"quiet_since":null})"),
       line(R"({"waited_ms":1000,"quiet_since":5})"), std::nullopt},
      {"a negative number", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":-1,"quiet_since":5},{"waited_ms":2000})"), std::nullopt},
      {"a fraction", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":1.5,"quiet_since":5},{"waited_ms":2000})"), std::nullopt},
      {"a leading zero", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":01,"quiet_since":5},{"waited_ms":2000})"), std::nullopt},
      {"beyond 64 bits", line(std::string(kTwo)),
       line(R"({"label":"Idle","waited_ms":99999999999999999999,"quiet_since":5},{"waited_ms":2000})"), std::nullopt},
      {"a timed name deeper in", line(R"({"question":{"waited_ms":1}})"), line(R"({"question":{"waited_ms":2}})"),
       std::nullopt},
      {"a timed name spelled with an escape", line(R"({"waited\u005fms":1})"), line(R"({"waited\u005fms":2})"),
       std::nullopt},
      // A decoder takes the last of a key given twice, however it is spelled.
      {"a timed name again, with an escape", line(R"({"waited_ms":1,"waited\u005fms":9})"),
       line(R"({"waited_ms":2,"waited\u005fms":9})"), std::nullopt},
      {"the id again, with an escape", R"({"id":"6","\u0069d":"5","result":{"entries":[]}})",
       R"({"id":"7","\u0069d":"5","result":{"entries":[]}})", std::nullopt},
      {"the result again, with an escape",
       R"({"id":"7","result":{"entries":[{"waited_ms":1}]},"r\u0065sult":{"entries":[{"waited_ms":1}]}})",
       R"({"id":"7","result":{"entries":[{"waited_ms":2}]},"r\u0065sult":{"entries":[{"waited_ms":1}]}})",
       std::nullopt},
      {"the list again, with an escape", R"({"id":"7","result":{"entries":[{"waited_ms":1}],"entri\u0065s":[]}})",
       R"({"id":"7","result":{"entries":[{"waited_ms":2}],"entri\u0065s":[]}})", std::nullopt},
      {"an escape in another key", line(R"({"l\u0061bel":"Idle","waited_ms":1})"),
       line(R"({"l\u0061bel":"Idle","waited_ms":2})"), std::nullopt},
      {"an escape in a text", line(R"({"label":"Idle \u00e9","waited_ms":1})"),
       line(R"({"label":"Idle \u00e9","waited_ms":2})"), std::vector<TimedNumber>{{0, 0, 2}}},
      {"the name inside a text", line(R"({"label":"\"waited_ms\":1"})"), line(R"({"label":"\"waited_ms\":2"})"),
       std::nullopt},
      {"a timed name outside the list", R"({"id":"7","result":{"waited_ms":1}})",
       R"({"id":"7","result":{"waited_ms":2}})", std::nullopt},
      {"a timed name twice in a record", line(R"({"waited_ms":1,"waited_ms":2})"),
       line(R"({"waited_ms":3,"waited_ms":2})"), std::nullopt},
      {"the result twice", R"({"id":"7","result":{"entries":[{"waited_ms":1}]},"result":{"entries":[]}})",
       R"({"id":"7","result":{"entries":[{"waited_ms":2}]},"result":{"entries":[]}})", std::nullopt},
      {"the reply to another request", line(std::string(kTwo), "6"), line(std::string(kTwo), "6"), std::nullopt},
      {"no id", R"({"result":{"entries":[]}})", R"({"result":{"entries":[]}})", std::nullopt},
      {"something after the line", line(std::string(kTwo)), line(std::string(kTwo)) + "{}", std::nullopt},
      {"cut short", line(std::string(kTwo)), line(std::string(kTwo)).substr(0, 40), std::nullopt},
      {"an unclosed text", line(R"({"label":"a"})"), R"({"id":"7","result":{"entries":[{"label":"a)", std::nullopt},
  };
  // Each row has its own TimedReply, so no row depends on the one before.
  for (const auto& c : cases) EXPECT_EQ(TimedReply(c.before, inboxTimedPlaces).numbersIn(c.now, "7"), c.want) << c.name;
}
