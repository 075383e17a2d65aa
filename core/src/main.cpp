// wendle: one executable, six modes chosen by the first argument. `serve`
// (also with no argument) is the core service the app starts; `agents` and
// `stop-terminals` are tools for a person at a terminal; `host`, `hook` and
// `mcp` hand the process to the cloud host, the permission-hook client and
// an agent's MCP server. `--help` and `--version` print to standard output.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "agent_api/agent_api.h"
#include "ai/ai.h"
#include "answering/answering.h"
#include "away_watch/away_watch.h"
#include "claude_hook/claude_hook.h"
#include "cloud/api/api.h"
#include "cloud/host_run/host_run.h"
#include "conductor_call/conductor_call.h"
#include "elsewhere/elsewhere.h"
#include "inbox/inbox.h"
#include "mcp/mcp.h"
#include "panex_launcher/panex_launcher.h"
#include "panex/records.h"
#include "panex/server.h"
#include "explain_model/explain_model.h"
#include "describing/describing.h"
#include "parts/parts.h"
#include "ready/ready.h"
#include "risk_model/risk_model.h"
#include "service/inbox_list.h"
#include "service/secret.h"
#include "service/server.h"
#include "service/service.h"
#include "service/socket.h"
#include "settings/settings.h"
#include "snapshot/snapshot.h"
#include "sync/sync.h"
#include "talk/deliver.h"
#include "talk/talk.h"
#include "talk/wire.h"
#include "talk_tools/talk_tools.h"
#include "terminals/terminals.h"
#include "threads/threads.h"
#include "base/utf8/utf8.h"
#include "vorn/vorn.h"
#include "watcher/watcher.h"

namespace wendle {
namespace {

int fail(const std::string& text) {
  fmt::print(stderr, "{}\n", text);
  return 1;
}

// The permission hook's client takes the word after the first "--socket"
// and ignores the rest; it ends with 0 whatever happens, so a stopped
// service never blocks Claude Code.
int hook(const std::vector<std::string>& args) {
  auto socket = std::find(args.begin() + 2, args.end(), "--socket");
  if (socket != args.end() && socket + 1 != args.end()) claude_hook::wait::client(*(socket + 1));
  return 0;
}

int mcp_mode(const std::vector<std::string>& args) {
  if (args.size() < 4 || args[2] != "--agent-file") return fail("Usage: wendle mcp --agent-file <path>");
  if (auto failed = mcp::run(args[3])) return fail(*failed);
  return 0;
}

int host() {
  ai::use_env_url();
  if (auto failed = cloud::host::run()) return fail(*failed);
  return 0;
}

// The talk tools for the agents the launcher starts; none when the agent
// socket has no path.
panex::Wiring talk_wiring(locks::Shared<talk::Tokens> tokens) {
  auto socket = agent_api::socket_path();
  if (!socket) return {};
  talk::Wiring wiring{talk::dir(), *socket, talk::helper_exe(talk::dir()), std::move(tokens)};
  return [wiring](const std::string& name,
                  const std::string& kind) -> std::expected<std::vector<std::string>, std::string> {
    auto words = wiring.args(name, kind);
    if (!words) return std::unexpected(words.error().message());
    return std::move(*words);
  };
}

}  // namespace

// Start-up of the service; each step finishes before the next begins.
int serve() {
  // Before any thread and before the socket exists, so no one who can
  // connect can kill the service without its clean-up.
  if (auto failed = service::catch_signals()) return fail(*failed);
  auto path = service::socket_path();
  if (!path) return fail(path.error());
  if (service::already_running())
    return fail(
        fmt::format("Vorn's service is already running on {}. This one is exiting and leaves it alone.", *path));
  // A closed connection must end only its own thread, never the process.
  signal(SIGPIPE, SIG_IGN);
  ai::use_env_url();
  auto secret = service::app_secret();
  auto inbox = locks::shared<inbox::Inbox>(
      "inbox lock", clocks::real(),
      inbox::Rules::standard([](std::string_view path) { return snapshot::undo_off_reason_at(path); }));
  panex::Flockets flockets{panex::Flocket{}, panex::Owned::vorn(settings::panex_config_path())};
  auto setup = locks::shared<vorn::Setup>("setup lock");
  auto size = locks::shared<panex::Size>("size lock", panex::Size{.width = 120, .height = 40});

  threads::spawn([yours = flockets.yours, inbox] { watcher::Watcher(yours, inbox).run(); });
  threads::spawn([own = flockets.vorn, setup, size, inbox] { vorn::supervise(own, setup, size, inbox); });

  auto talk = locks::shared<talk::Talk>("talk lock", talk::Talk::open(talk::dir()));
  auto tokens = locks::shared<talk::Tokens>("tokens lock", talk::Tokens::load(talk::dir()));
  service::Service service(inbox, flockets, setup, size, secret, talk, clocks::real(), cloud::api::link());
  service.use_launcher(std::make_shared<panex::PanexLauncher>(flockets.yours, flockets.vorn, talk_wiring(tokens)));
  threads::spawn([api = agent_api::AgentApi(talk, tokens, inbox)]() mutable {
    fmt::print(stderr, "Agents can't talk to each other: {}\n", api.listen(service::own_socket_file));
  });
  threads::spawn([talk, inbox, own = flockets.vorn] { talk::deliver_forever(talk, inbox, own); });

  // The loops, in their order; each starter returns at once.
  talk_tools::give_tools_to_running_agents(service, tokens);
  claude_hook::wait::serve(inbox, service::own_socket_file);
  ready::keep_an_agent_ready(service.ready());
  describing::keep_descriptions(service);
  inbox->with([](inbox::Inbox& in) { in.set_explaining(settings::Settings::load().explain); });
  explain::model::explain_forever(inbox, [service](const inbox::Entry& entry) mutable {
    auto about = parts::summary(service, entry);
    return about ? about->last_said : std::nullopt;
  });
  answering::answer_allowed_questions(service);
  elsewhere::watch_forever(inbox, [](std::string_view id) { return claude_hook::wait::question(id); });
  away_watch::watch_away(service);
  conductor_call::conduct(service);
  service.keep_marks();
  risk::model::raise_forever(inbox);

  // It says "Listening on" once the app socket listens.
  return fail(service.listen());
}

constexpr const char* kVersion = "wendle 0.1";
constexpr const char* kUsage =
    "Usage: wendle [MODE]\n"
    "Vorn's service: it reads the agents' panes, keeps the inbox and types the answers.\n"
    "\n"
    "Modes:\n"
    "  serve           the service the app starts (also with no mode); reads its secret on standard input\n"
    "  agents          list the agents in Vorn's own pane server\n"
    "  stop-terminals  stop Vorn's own pane server and the agents in it\n"
    "  host            the cloud machine's host\n"
    "  hook            Claude Code's permission hook: hook --socket PATH\n"
    "  mcp             an agent's MCP server: mcp --agent-file PATH\n"
    "\n"
    "  --help          this text\n"
    "  --version       the version\n";

int main(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] == "serve") return serve();
  const std::string& mode = args[1];
  if (mode == "--help" || mode == "-h" || mode == "help") return fmt::print("{}", kUsage), 0;
  if (mode == "--version") return fmt::print("{}\n", kVersion), 0;
  if (mode == "agents") return agents();
  if (mode == "stop-terminals") return stop_terminals();
  if (mode == "host") return host();
  if (mode == "hook") return hook(args);
  if (mode == "mcp") return mcp_mode(args);
  return fail(fmt::format("No command {}. Try `serve`, `agents`, `stop-terminals`, `host`, `hook` or `mcp`.",
                          utf8::lossy(mode)));
}

}  // namespace wendle

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = wendle::main(args);
  std::fflush(stdout);
  std::fflush(stderr);
  // Threads may still run; end without static destructors under them.
  _exit(status);
}
