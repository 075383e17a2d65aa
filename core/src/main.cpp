// wendle: one executable, six modes chosen by the first argument. `serve`
// (also with no argument) is the core service the app starts; `agents` and
// `stop-terminals` are tools for a person at a terminal; `host`, `hook` and
// `mcp` hand the process to the cloud host, the permission-hook client and
// an agent's MCP server.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agent_api/agent_api.h"
#include "claude_hook/claude_hook.h"
#include "cloud/host.h"
#include "elsewhere/elsewhere.h"
#include "inbox/inbox.h"
#include "mcp/mcp.h"
#include "panex/records.h"
#include "panex/server.h"
#include "risk/model.h"
#include "service/secret.h"
#include "service/service.h"
#include "service/socket.h"
#include "settings/settings.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "terminals/terminals.h"
#include "threads/threads.h"
#include "common/utf8.h"
#include "vorn/vorn.h"
#include "watcher/watcher.h"

namespace wendle {
namespace {

int fail(const std::string& text) {
  fmt::print(stderr, "{}\n", text);
  return 1;
}

int hook(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--socket") continue;
    if (i + 1 < args.size()) claude_hook::wait::client(args[i + 1]);
    break;
  }
  return 0;
}

int mcp_mode(const std::vector<std::string>& args) {
  if (args.size() < 4 || args[2] != "--agent-file") return fail("Usage: wendle mcp --agent-file <path>");
  if (auto failed = mcp::run(args[3])) return fail(*failed);
  return 0;
}

int host() {
  if (auto failed = cloud::host::run()) return fail(*failed);
  return 0;
}

}  // namespace

// Start-up of the service; each step finishes before the next begins.
int serve() {
  if (service::already_running())
    return fail(fmt::format("Vorn's service is already running on {}. This one is exiting and leaves it alone.",
                            service::socket_path()));
  // A closed connection must end only its own thread, never the process.
  signal(SIGPIPE, SIG_IGN);
  auto secret = service::app_secret();
  auto inbox = locks::shared<inbox::Inbox>("inbox lock");
  service::Flockets flockets{panex::Flocket{}, panex::Owned::vorn(settings::panex_config_path())};
  auto setup = locks::shared<vorn::Setup>("setup lock");
  auto size = locks::shared<panex::Size>("size lock", panex::Size{.width = 120, .height = 40});

  threads::spawn([yours = flockets.yours, inbox] { watcher::Watcher(yours, inbox).run(); });
  threads::spawn([own = flockets.vorn, setup, size, inbox] { vorn::supervise(own, setup, size, inbox); });

  auto data = talk::dir();
  auto talk = locks::shared<talk::Talk>("talk lock", talk::Talk::open(data));
  auto tokens = locks::shared<talk::Tokens>("tokens lock", talk::Tokens::load(data));
  service::Service service(inbox, flockets, setup, size, secret, talk);

  threads::spawn([talk, tokens, inbox] {
    if (auto ended = agent_api::AgentApi::listen(talk, tokens, inbox); !ended)
      fmt::print(stderr, "Agents can't talk to each other: {}\n", ended.error());
  });
  threads::spawn([talk, inbox, flockets] { talk::deliver_forever(talk, inbox, flockets); });

  fmt::print("Listening on {}\n", service::socket_path());
  std::fflush(stdout);

  service.give_tools_to_running_agents(tokens);
  service.keep_an_agent_ready();
  service.explain_questions();
  service.answer_allowed_questions();
  elsewhere::watch_forever(inbox);
  claude_hook::wait::serve(inbox);
  service.watch_away();
  service.keep_marks();
  service.conduct();
  risk::model::raise_forever(inbox);

  return fail(service.listen());
}

int main(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] == "serve") return serve();
  const std::string& mode = args[1];
  if (mode == "agents") return agents();
  if (mode == "stop-terminals") return stop_terminals();
  if (mode == "host") return host();
  if (mode == "hook") return hook(args);
  if (mode == "mcp") return mcp_mode(args);
  return fail(
      fmt::format("No command {}. Try `serve`, `agents`, `stop-terminals`, `host` or `mcp`.", utf8::lossy(mode)));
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
