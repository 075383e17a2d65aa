// `wendle mcp`: the JSON-RPC messages, the tool list, and forwarding to
// the agent socket across a service that goes away and comes back.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "agent_api/agent_api.h"
#include "common/line_limit.h"
#include "mcp/mcp.h"
#include "sockets/sockets.h"
#include "support/panex_fake.h"
#include "support/temp_tree.h"
#include "support/wendle_run.h"

namespace {

using Json = nlohmann::json;

// A forwarder that records the calls and answers with `result`.
struct Recorder {
  // Holds what the handler passed on, so a test can check the tool name and arguments as well as
  // the reply.
  std::vector<std::pair<std::string, Json>> calls;
  std::expected<Json, std::string> result = Json("ok");
  // The returned function points back at this recorder, so the recorder must outlive it. It reads
  // the result at each call, which lets a test change the answer between two calls.
  mcp::Forward forward() {
    return [this](mcp::Core&, std::string_view tool, const Json& args) {
      calls.emplace_back(tool, args);
      return result;
    };
  }
};

// Every line gets a new core, so no case depends on a connection or a counter left by an earlier
// one.
std::optional<std::string> handled(const std::string& line, Recorder& r) {
  mcp::Core core;
  return mcp::handle(line, core, r.forward());
}

TEST(Mcp, MessagesAndTheirReplies) {
  // A message without an id gets no reply, and neither does an array. An id is sent back as it
  // came, even an object, and a request with no method is refused under an empty method name.
  Recorder r;
  struct Case {
    const char* line;
    std::optional<std::string> reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {"[1,2]", std::nullopt},
      {"{", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":"x","method":"nope"})",
       R"({"error":{"code":-32601,"message":"No method nope"},"id":"x","jsonrpc":"2.0"})"},
      {R"({"id":{"a":1}})", R"({"error":{"code":-32601,"message":"No method "},"id":{"a":1},"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"ping"})", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(handled(c.line, r), c.reply) << c.line;

  auto init = Json::parse(*handled(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})", r));
  EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(init["result"]["serverInfo"], Json::parse(R"({"name":"vorn","version":"0.0.0"})"));
  EXPECT_EQ(init["result"]["capabilities"], Json::parse(R"({"tools":{}})"));
  EXPECT_EQ(init["result"]["instructions"].get<std::string>().size(), 563u);
  // A version that isn't text can't be echoed, so the server offers its own instead of refusing
  // the request.
  auto bare = Json::parse(*handled(R"({"id":1,"method":"initialize","params":{"protocolVersion":7}})", r));
  EXPECT_EQ(bare["result"]["protocolVersion"], "2025-06-18");
}

TEST(Mcp, TheSixTools) {
  auto tools = mcp::tools();
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"list_agents", "ask_agent", "reply", "check_messages", "post_note",
                                             "read_notes"}));
  EXPECT_EQ(tools[0]["inputSchema"].dump(), R"({"properties":{},"type":"object"})");
  EXPECT_EQ(tools[1]["inputSchema"]["required"], Json::parse(R"(["to","type","message"])"));
  EXPECT_EQ(tools[1]["inputSchema"]["properties"]["type"]["enum"], Json::parse(R"(["question","request"])"));
  EXPECT_EQ(tools[1]["inputSchema"]["properties"]["type"]["description"],
            "\"question\": you want an answer only. \"request\": you want the other agent to do something.");
  EXPECT_FALSE(tools[3]["inputSchema"].contains("required"));
  Recorder r;
  EXPECT_EQ(Json::parse(*handled(R"({"id":2,"method":"tools/list"})", r))["result"]["tools"], tools);
}

TEST(Mcp, ToolCallsCarryTheServicesAnswer) {
  Recorder r;
  const std::string call = R"({"id":5,"method":"tools/call","params":{"name":"reply","arguments":{"thread":"t1"}}})";
  EXPECT_EQ(handled(call, r),
            R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"ok","type":"text"}],"isError":false}})");
  EXPECT_EQ(r.calls.back(), (std::pair<std::string, Json>{"reply", Json::parse(R"({"thread":"t1"})")}));
  // An answer that is text is passed on as it is; anything else is written out as JSON, since the
  // content of a tool result is text.
  r.result = Json::parse(R"({"agents":[]})");
  EXPECT_EQ(Json::parse(*handled(call, r))["result"]["content"][0]["text"], R"({"agents":[]})");
  r.result = std::unexpected(std::string("Unknown agent token."));
  // Parameters that aren't an object still reach the forwarder, as an empty tool name with empty
  // arguments. The refusal comes back as a result marked as an error, not as a JSON-RPC error.
  auto refused = Json::parse(*handled(R"({"id":6,"method":"tools/call","params":7})", r));
  EXPECT_EQ(refused["result"]["isError"], true);
  EXPECT_EQ(refused["result"]["content"][0]["text"], "Unknown agent token.");
  EXPECT_EQ(r.calls.back(), (std::pair<std::string, Json>{"", Json::object()}));
}

// The agent socket of a service: a listener on a fresh path, answered by a
// real agent socket whose book is in memory. When it goes, its connection
// is cut, as a service that ends cuts it.
struct Service {
  std::string path;
  locks::Shared<talk::Tokens> tokens = locks::shared<talk::Tokens>("tokens lock");
  agent_api::AgentApi api{locks::shared<talk::Talk>("talk lock"), tokens, locks::shared<inbox::Inbox>("inbox lock")};
  process::Fd listener;
  // Only the number of the connection's descriptor, which the agent socket owns once it is
  // serving. It is -1 until a client has connected, and it is atomic because the accepting thread
  // sets it and the destructor reads it.
  std::atomic<int> connection{-1};
  std::thread accepting;

  explicit Service(std::string at) : path(std::move(at)) {
    tokens->with([](talk::Tokens& t) { t.insert("tok", "ada"); });
    listener = std::move(*sockets::bind_private(path));
    // One connection is accepted and served until it ends. A test must therefore connect once to
    // each of these services: with no client the accept doesn't return, and the join in the
    // destructor would wait for it.
    accepting = std::thread([this] {
      process::Fd c(accept(listener.get(), nullptr, nullptr));
      connection = c.get();
      api.serve(std::move(c));
    });
  }
  ~Service() {
    // The shutdown ends the serving, which lets the thread finish. It has to be joined before the
    // members it uses are destroyed, and the path is removed so that the next service can take its
    // place.
    shutdown(connection, SHUT_RDWR);
    accepting.join();
    unlink(path.c_str());
  }
};

TEST(Mcp, ForwardingAcrossAServiceRestart) {
  snapshot_test::TempDir dir;
  const std::string path = (dir / "agents.sock").string();
  mcp::Core core{talk::AgentFile{"ada", "tok", path}};
  // There is no socket yet, so the call fails with a sentence the agent can read. It still uses up
  // a request number, which is why the counter below is 3 after two answered calls.
  EXPECT_EQ(mcp::forward(core, "read_notes", Json::object()).error(),
            "Vorn isn't running, so other agents can't be reached right now.");
  {
    Service first(path);
    EXPECT_EQ(mcp::forward(core, "read_notes", Json::object()), Json("No notes."));
    EXPECT_EQ(mcp::forward(core, "nope", Json::object()).error(), "There is no tool nope.");
    EXPECT_EQ(core.counter, 3u);
  }
  // The kept connection is dead; the call goes once more on a new one.
  Service second(path);
  EXPECT_EQ(mcp::forward(core, "read_notes", Json::object()), Json("No notes."));
}

TEST(Mcp, ALostReplyIsNotSentAgain) {
  snapshot_test::TempDir dir;
  const std::string path = (dir / "agents.sock").string();
  auto listener = sockets::bind_private(path);
  ASSERT_TRUE(listener);
  std::promise<std::string> seen;
  std::thread swallow([&] {
    // The connection is closed as this thread ends, after the request was read and before any
    // reply. The caller can't tell that from a request that was carried out.
    process::Fd c(accept(listener->get(), nullptr, nullptr));
    char buffer[4096];
    ssize_t n = read(c.get(), buffer, sizeof buffer);
    seen.set_value(std::string(buffer, n > 0 ? n : 0));
  });
  mcp::Core core{talk::AgentFile{"ada", "tok", path}};
  auto lost = mcp::forward(core, "post_note", Json{{"topic", "t"}, {"text", "x"}});
  swallow.join();
  // The keys come out in alphabetical order because the JSON library sorts them, so "text" stands
  // before "topic" although it was given second.
  EXPECT_EQ(seen.get_future().get(), R"({"id":1,"method":"post_note","params":{"text":"x","topic":"t"},"token":"tok"})"
                                     "\n");
  ASSERT_FALSE(lost);
  // A second try could post the note twice, so the caller is told that the outcome is unknown.
  EXPECT_NE(lost.error().find("isn't known whether it went through"), std::string::npos);
  // The broken connection is given up, so that a later call starts on a new one.
  EXPECT_FALSE(core.connection);
}

struct Ran {
  int code = -1;
  std::string out, err;
};

// All the input is written and then closed before the wait, because the server runs until its
// input ends. An exit code of -1 stands for a program that gave none.
Ran run_mcp(const std::filesystem::path& home, std::vector<std::string> args, const std::string& input) {
  wendle_test::Wendle w(home, std::move(args), false);
  w.write_stdin(input);
  w.close_stdin();
  auto code = w.wait();
  return {code.value_or(-1), w.out(), w.err()};
}

TEST(Mcp, TheModeOnItsCommandLine) {
  snapshot_test::TempDir dir;
  auto usage = run_mcp(dir.path(), {"mcp", "--agent-file"}, "");
  EXPECT_EQ(usage.code, 1);
  EXPECT_EQ(usage.err, "Usage: wendle mcp --agent-file <path>\n");
  auto missing = run_mcp(dir.path(), {"mcp", "--agent-file", (dir / "none.agent").string()}, "");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "Can't read " + (dir / "none.agent").string() + ": No such file or directory\n");
  // Opening a pipe with no writer for reading normally blocks, so an agent file that is a named
  // pipe must be refused and not waited on.
  ASSERT_EQ(::mkfifo((dir / "fifo.agent").c_str(), 0600), 0);
  auto fifo = run_mcp(dir.path(), {"mcp", "--agent-file", (dir / "fifo.agent").string()}, "");
  EXPECT_EQ(fifo.code, 1);
  EXPECT_EQ(fifo.err, "Can't read " + (dir / "fifo.agent").string() + ": Invalid argument\n");
  snapshot_test::write(dir / "bad.agent", R"({"agent":"a"})");
  auto bad = run_mcp(dir.path(), {"mcp", "--agent-file", (dir / "bad.agent").string()}, "");
  EXPECT_EQ(bad.err, (dir / "bad.agent").string() + " isn't an agent file: missing field `token`\n");
  snapshot_test::write(dir / "a.agent", R"({"agent":"a","token":"t","socket":")" + (dir / "no.sock").string() + "\"}");
  // Blank lines get no reply. The agent file names a socket nobody listens on, which doesn't stop
  // the server: the ping is answered, the tool call reports the problem, and the end of input is a
  // normal exit.
  auto served = run_mcp(
      dir.path(), {"mcp", "--agent-file", (dir / "a.agent").string()},
      "\n  "
      "\n{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"list_agents\"}}\n");
  EXPECT_EQ(served.code, 0);
  EXPECT_EQ(served.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Vorn isn't running, so other agents "
            "can't be reached right now.\",\"type\":\"text\"}],\"isError\":true}}\n");
}

// Standard input's lines, one longer than the line limit among them: that
// one comes as its edges alone, never held whole, the others come whole.
TEST(Mcp, InputLinesPastTheLimitComeAsTheirEdges) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Exactly at the limit, so it must still come whole. The other long line has two characters
  // more, its braces, and is cut.
  const std::string longest(line_limit::kMaxLine, 'y');
  // A pipe holds only a limited amount, so the writer needs a thread of its own; written before
  // the reading starts, lines this long could block for good.
  std::thread writer([in = pipe_ends[1], &longest] {
    const std::string over = "{" + std::string(line_limit::kMaxLine, 'x') + "}";
    for (const std::string& part : {std::string("a\n"), over, std::string("\n"), longest, std::string("\nb")})
      for (std::string_view rest = part; !rest.empty();) {
        // A write may take only part of what it is given, so the rest is offered again until
        // nothing is left.
        const ssize_t n = ::write(in, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    ::close(in);
  });
  std::vector<std::string> lines;
  std::vector<mcp::Cut> cuts;
  mcp::input_lines(
      pipe_ends[0],
      [&](std::string_view line) {
        // Long lines are noted as their first character and their length, which keeps a failed
        // comparison readable.
        lines.emplace_back(line.size() > 8 ? std::string(line.substr(0, 1)) + std::to_string(line.size()) : line);
        return true;
      },
      [&](const mcp::Cut& cut) {
        lines.emplace_back("cut");
        cuts.push_back(cut);
        return true;
      });
  writer.join();
  ::close(pipe_ends[0]);
  // The "b" has no newline after it and still comes as a line once the input ends. The cut line
  // keeps its place between the others.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "cut", "y" + std::to_string(longest.size()), "b"}));
  ASSERT_EQ(cuts.size(), 1u);
  // Each edge is exactly as long as the limit for edges, with the brace counted in.
  EXPECT_EQ(cuts[0].head, "{" + std::string(mcp::Cut::kEdge - 1, 'x'));
  EXPECT_EQ(cuts[0].tail, std::string(mcp::Cut::kEdge - 1, 'x') + "}");
}

// The id of a request cut short, from the edges kept of it: a member of the
// outer object in the head, or its last member in the tail.
TEST(Mcp, IdOfACutRequest) {
  // Opens two objects and a text and closes none of them, as a head does when the cut falls inside
  // a long argument.
  const std::string cut_params = R"(,"params":{"name":"post_note","arguments":{"text":"xxxx)";
  // An id is taken only when the edges prove it. A head that stops at "id":12 may have lost
  // further digits, so it gives null. An id followed by two closing braces belongs to an inner
  // object. A quote at the very start of the tail may be the end of some text, so nothing is read
  // from it.
  struct Case {
    const char* name;
    std::string head, tail;
    Json id;
  } cases[] = {
      {"first in the head", R"({"jsonrpc":"2.0","id":7,"method":"tools/call")" + cut_params, R"(xxx"}}})", 7},
      {"a text id in the head", R"( { "id" : "a\"7" , "method":"tools/call")" + cut_params, "x}", "a\"7"},
      {"last in the tail", R"({"method":"tools/call")" + cut_params, R"(xx"}},"jsonrpc":"2.0","id":12} )", 12},
      {"a text id in the tail", "{" + cut_params, R"(xx"}}, "id" : "r-\"9" })", "r-\"9"},
      {"the tail wins over the head", R"({"id":1,"params":{)", R"(x"},"id":2})", 2},
      {"a nested id is no id", R"({"params":{"id":3},"method":"x")" + cut_params, R"(x","id":4}})", nullptr},
      {"inside a text", "{" + cut_params, R"(x \"id\":5"})", nullptr},
      {"a number the tail's edge may cut", "{" + cut_params, R"(12})", nullptr},
      {"a text the tail's edge may cut", "{" + cut_params, R"(a","id":"b"})", "b"},
      {"an opening quote at the tail's edge", "{" + cut_params, R"("id":"b"})", nullptr},
      {"a number the head's edge may cut", R"({"jsonrpc":"2.0","id":12)", "x}", nullptr},
      {"an id that is an object", R"({"id":{"a":1},"method":"x")", "x}", nullptr},
      {"no object", R"([{"id":1})", R"({"id":1}])", nullptr},
      {"nothing kept", "", "", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp::id_of({c.head, c.tail}), c.id) << c.name;
  // The reply carries the id that was found, so the program that sent the request can match the
  // error to it.
  EXPECT_EQ(mcp::too_long({R"({"id":"x",)", "}"}),
            R"({"error":{"code":-32700,"message":"Parse error"},"id":"x","jsonrpc":"2.0"})");
}

// A 20 MiB request from the agent's program gets its parse error at once,
// with its id, and the server goes on to the next one.
TEST(Mcp, AnOverLongRequestIsAnsweredAndTheServerGoesOn) {
  snapshot_test::TempDir dir;
  snapshot_test::write(dir / "a.agent", R"({"agent":"a","token":"t","socket":")" + (dir / "no.sock").string() + "\"}");
  // The id stands before the long text, so the head still has it after the cut. The text alone is
  // 20 × 1,048,576 = 20,971,520 characters.
  const std::string huge = R"({"jsonrpc":"2.0","id":41,"method":"tools/call","params":{"name":"post_note",)"
                           R"("arguments":{"topic":"t","text":")" +
                           std::string(std::size_t{20} << 20, 'x') + "\"}}}\n";
  auto served = run_mcp(dir.path(), {"mcp", "--agent-file", (dir / "a.agent").string()},
                        huge + "{\"id\":42,\"method\":\"ping\"}\n");
  EXPECT_EQ(served.code, 0);
  // The ping's reply shows that the rest of the long line was read and dropped up to its newline,
  // and not taken for further requests.
  EXPECT_EQ(served.out,
            "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":41,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":42,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
