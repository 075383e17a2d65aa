// The readers of each agent's usage records, one record at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spend/logs/logs.h"

namespace {

using spend::Call;
using spend::logs::Line;
using spend::logs::Outcome;
using spend::logs::Reply;

// The arguments follow the field order of Call. The one-hour writes are a part of the cache
// writes, not an addition to them. The prompt size is stated by each test and not summed here, so
// an expected call that leaves it out expects 0.
Call call(std::optional<std::string> model, std::int64_t at, std::uint64_t input, std::uint64_t output,
          std::uint64_t cache_read = 0, std::uint64_t cache_write = 0, std::uint64_t cache_write_1h = 0,
          std::uint64_t prompt = 0, bool fast = false) {
  return {std::move(model), at, input, output, cache_read, cache_write, cache_write_1h, prompt, fast};
}

const std::int64_t kAt = 1772359200;  // 2026-03-01T10:00:00Z

// A line gives one of three results: a Line with the counted call, a Reply for an assistant
// message that carries no usage, or an empty Outcome when there is nothing to count, be it another
// record type, a missing model or time, or broken JSON.
TEST(SpendLogs, ClaudeLines) {
  // Ends after a comma inside the open outer object, so each case adds its message and the closing
  // brace.
  const std::string head = R"({"type":"assistant","timestamp":"2026-03-01T10:00:00.000Z","requestId":"req_1",)";
  // In the first case the prompt is 150: 10 input, 100 read from the cache and 40 written to it.
  // The 30 one-hour tokens are already among the 40 and aren't added again.
  struct Case {
    std::string line;
    Outcome want;
  } cases[] = {
      {head + R"("message":{"id":"msg_1","model":"claude-opus-4-6","usage":{"input_tokens":10,"output_tokens":5,)"
              R"("cache_read_input_tokens":100,"cache_creation_input_tokens":40,)"
              R"("cache_creation":{"ephemeral_1h_input_tokens":30},"speed":"fast"}}})",
       Line{"msg_1:req_1", call("claude-opus-4-6", kAt, 10, 5, 100, 40, 30, 150, true)}},
      // Without a request id the message id alone is the key; without either the line has none.
      {R"({"type":"assistant","timestamp":"2026-03-01T10:00:00Z","message":{"id":"msg_2","model":"m","usage":{"input_tokens":1}}})",
       Line{"msg_2", call("m", kAt, 1, 0, 0, 0, 0, 1)}},
      {R"({"type":"assistant","timestamp":"2026-03-01T10:00:00Z","message":{"model":"m","usage":{"output_tokens":2}}})",
       Line{std::nullopt, call("m", kAt, 0, 2)}},
      // Counts that aren't whole non-negative numbers count 0.
      {head +
           R"("message":{"model":"m","usage":{"input_tokens":-4,"output_tokens":2.5,"cache_read_input_tokens":"9"}}})",
       Line{std::nullopt, call("m", kAt, 0, 0)}},
      {head + R"("message":{"id":"msg_3","model":"m","content":[]}})", Reply{}},
      {head + R"("message":{"id":"msg_3","model":"<synthetic>","usage":{"input_tokens":0}}})", Outcome{}},
      {head + R"("message":{"id":"msg_3","usage":{"input_tokens":7}}})", Outcome{}},
      {R"({"type":"assistant","message":{"model":"m","usage":{"input_tokens":7}}})", Outcome{}},  // no time
      {R"({"type":"user","message":{"role":"assistant"}})", Outcome{}},
      {R"({"type":"assistant", broken)", Outcome{}},
      {R"({"type":"summary"})", Outcome{}},
  };
  for (const auto& c : cases) EXPECT_EQ(spend::logs::claude(c.line), c.want) << c.line;
}

// One reader takes all the lines in turn and keeps the model and the last totals between them, so
// each expectation depends on the lines before it and their order matters.
TEST(SpendLogs, CodexCountsTheGrowthOfItsTotals) {
  // Builds a token count event with the running totals of the session and the usage of its last
  // request. The last usage gives the prompt size, and the call itself once the totals have gone
  // down.
  auto event = [](std::uint64_t input, std::uint64_t cached, std::uint64_t output, std::uint64_t last_input = 0,
                  std::uint64_t last_output = 0) {
    return R"({"timestamp":"2026-03-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{)"
           R"("total_token_usage":{"input_tokens":)" +
           std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached) + R"(,"output_tokens":)" +
           std::to_string(output) + R"(},"last_token_usage":{"input_tokens":)" + std::to_string(last_input) +
           R"(,"output_tokens":)" + std::to_string(last_output) + "}}}}";
  };
  spend::logs::Codex codex;
  // Before any turn context the calls have no model.
  EXPECT_EQ(codex.line(event(1000, 200, 50, 1000)),
            Outcome(Line{std::nullopt, call(std::nullopt, kAt, 800, 50, 200, 0, 0, 1000)}));
  // The turn context gives no outcome of its own, but its model stays for the calls that follow.
  EXPECT_EQ(codex.line(R"({"type":"turn_context","payload":{"model":"gpt-5.5"}})"), Outcome{});
  // Growth since the line before: input 1500 - 1000 = 500, of which 300 - 200 = 100 came from the
  // cache, which leaves 400 plain input; output 80 - 50 = 30.
  EXPECT_EQ(codex.line(event(1500, 300, 80, 500)),
            Outcome(Line{std::nullopt, call("gpt-5.5", kAt, 400, 30, 100, 0, 0, 500)}));
  // Totals that went down: a new session, whose last usage is the call.
  EXPECT_EQ(codex.line(event(100, 0, 10, 60, 4)),
            Outcome(Line{std::nullopt, call("gpt-5.5", kAt, 60, 4, 0, 0, 0, 60)}));
  // No growth: no call, and the totals still move on.
  EXPECT_EQ(codex.line(event(100, 0, 10)), Outcome{});
  // The kept totals are the 100 and 10 of the event, not the 60 and 4 of its last usage. The next
  // growth is measured from them.
  EXPECT_EQ(codex.total, (spend::logs::Raw{100, 0, 0, 10}));
  EXPECT_EQ(codex.line(R"({"type":"event_msg","payload":{"type":"token_count","info":null}})"), Outcome{});
  // An assistant message without counts is a Reply, which tells that the agent answered though no
  // tokens are known.
  EXPECT_EQ(codex.line(R"({"type":"response_item","payload":{"type":"message","role":"assistant"}})"),
            Outcome{Reply{}});
  // The role decides, not the mere presence of the word "assistant" somewhere in the line.
  EXPECT_EQ(codex.line(R"({"type":"response_item","payload":{"type":"message","role":"user","x":"assistant"}})"),
            Outcome{});
  EXPECT_EQ(codex.line(R"({"type":"session_meta","payload":{}})"), Outcome{});
}

// Input tokens include both cache reads and cache writes, so 1000 - 200 - 300 leaves 500. The
// event has no last usage, hence the prompt of 0 although the totals grew.
TEST(SpendLogs, CodexCacheWritesComeOutOfTheInput) {
  spend::logs::Codex codex;
  auto got = codex.line(
      R"({"timestamp":"2026-03-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{)"
      R"("total_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":5}}}})");
  EXPECT_EQ(got, Outcome(Line{std::nullopt, call(std::nullopt, kAt, 500, 5, 200, 300, 0, 0)}));
}

// One finished turn can hold the usage of several models, so the reader returns a list with a call
// for each. Cached reads and cache writes both come out of the input: 100 - 30 = 70 and 10 - 4 =
// 6, while the prompts stay 100 and 10.
TEST(SpendLogs, GrokTurns) {
  // Leaves three objects open, which each case has to close after its usage.
  const std::string head = R"({"timestamp":1772359200,"params":{"update":{"sessionUpdate":"turn_completed",)";
  // An empty list means no call and no reply. The timestamp must be a whole number of seconds: a
  // fraction or a text gives nothing. An empty modelUsage falls back to the counts beside it, with
  // no model, and a total written as 1.5e9 is ignored, so the output stays 5.
  struct Case {
    std::string line;
    std::vector<Outcome> want;
  } cases[] = {
      {head + R"("usage":{"modelUsage":{"grok-4":{"inputTokens":100,"cachedReadTokens":30,"outputTokens":5},)"
              R"("grok-code":{"inputTokens":10,"cacheCreationTokens":4,"outputTokens":1}}}}}})",
       {Line{std::nullopt, call("grok-4", kAt, 70, 5, 30, 0, 0, 100)},
        Line{std::nullopt, call("grok-code", kAt, 6, 1, 0, 4, 0, 10)}}},
      // A total above input and output counts the difference as output.
      {head + R"("usage":{"inputTokens":100,"outputTokens":5,"totalTokens":120}}}})",
       {Line{std::nullopt, call(std::nullopt, kAt, 100, 20, 0, 0, 0, 100)}}},
      {head + R"("usage":{"inputTokens":100,"outputTokens":5,"totalTokens":1.5e9,"modelUsage":{}}}}})",
       {Line{std::nullopt, call(std::nullopt, kAt, 100, 5, 0, 0, 0, 100)}}},
      {head + R"("usage":null}}})", {Reply{}}},
      {R"({"timestamp":1772359200.5,"params":{"update":{"sessionUpdate":"turn_completed","usage":{"inputTokens":1}}}})",
       {}},
      {R"({"timestamp":"1772359200","params":{"update":{"sessionUpdate":"turn_completed","usage":{"inputTokens":1}}}})",
       {}},
      {R"({"params":{"update":{"sessionUpdate":"agent_message","text":"turn_completed"}}})", {}},
      {R"({"params": turn_completed)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(spend::logs::grok(c.line), c.want) << c.line;
}

// One saved state of a session with its running counters. The time is passed as JSON so that a
// test can put something other than a number there.
nlohmann::json vibe_state(std::uint64_t input, std::uint64_t cached, std::uint64_t output, nlohmann::json updated) {
  return {{"session",
           {{"tokenUsage", {{"inputTokens", input}, {"cachedInputTokens", cached}, {"outputTokens", output}}},
            {"updatedAt", updated}}}};
}

TEST(SpendLogs, VibeCountsTheGrowthOfItsCounters) {
  // The last millisecond of the second: the expected calls still carry kAt, so the time is cut
  // down to seconds, not rounded.
  const nlohmann::json ms = kAt * 1000 + 999;
  std::vector<nlohmann::json> states = {
      {{"session", {{"updatedAt", ms}}}},                               // no usage yet
      vibe_state(100, 40, 10, ms),        vibe_state(100, 40, 10, ms),  // no growth, no call
      vibe_state(250, 90, 30, "soon"),                                  // no time: no call, but the counters move on
      vibe_state(300, 100, 35, ms),       vibe_state(20, 0, 2, ms),     // started again: counted whole
  };
  auto got = spend::logs::vibe(states, "devstral-2");
  EXPECT_TRUE(got.counted);
  // The second call is measured from the state without a time: 300 - 250 = 50 input, of which 100
  // - 90 = 10 cached, so 40 and a prompt of 50. Had that state been skipped altogether, the growth
  // would be 200 with 60 cached, so 140.
  EXPECT_EQ(got.calls, (std::vector<Call>{call("devstral-2", kAt, 60, 10, 40, 0, 0, 100),
                                          call("devstral-2", kAt, 40, 5, 10, 0, 0, 50),
                                          call("devstral-2", kAt, 20, 2, 0, 0, 0, 20)}));
  EXPECT_FALSE(spend::logs::vibe({{{"session", {{"updatedAt", ms}}}}}, std::nullopt).counted);
}

// Messages come in two shapes: wrapped in "info" with a modelID, or flat with a type and a model
// object. Both are read from the same list.
TEST(SpendLogs, OpenCodeExports) {
  const auto exported = nlohmann::json::parse(R"({"messages": [
    {"info": {"role": "user", "tokens": {"input": 99}, "time": {"created": 1772359200000}}},
    {"info": {"role": "assistant", "modelID": "gpt-5",
              "tokens": {"input": 10, "output": 3, "reasoning": 2, "cache": {"read": 7, "write": 1}},
              "time": {"created": 1772359200500}}},
    {"type": "assistant", "model": {"id": "claude-sonnet-5"}, "tokens": {"input": 4},
     "time": {"created": 1772359200000}},
    {"info": {"role": "assistant", "tokens": {"input": 0}, "time": {"created": 1772359200000}}},
    {"info": {"role": "assistant", "tokens": {"input": 5}, "time": {"created": -1.5}}},
    42]})");
  auto got = spend::logs::opencode(exported);
  EXPECT_TRUE(got.counted);
  // Reasoning counts as output, 3 + 2 = 5, and the prompt is 10 + 7 + 1 = 18. The user's message,
  // the one with zero tokens, the one with a negative time and the bare 42 give no call.
  EXPECT_EQ(got.calls, (std::vector<Call>{call("gpt-5", kAt, 10, 5, 7, 1, 0, 18),
                                          call("claude-sonnet-5", kAt, 4, 0, 0, 0, 0, 4)}));

  // Replies without counts, and no call: the log doesn't record them.
  auto uncounted = spend::logs::opencode({{"messages", {{{"info", {{"role", "assistant"}}}}}}});
  // False here tells a log that holds replies but no counts from one that truly used nothing.
  EXPECT_FALSE(uncounted.counted);
  EXPECT_TRUE(uncounted.calls.empty());
  EXPECT_TRUE(spend::logs::opencode({{"messages", "none"}}).counted);
}

}  // namespace
