// Gathering the facts of the diagnostics report from the model and this machine.
#include "vornkit/agents/agent_kind.h"
#include "vornkit/core_link/core_locator.h"
#include "vornkit/diagnostics/diagnostics.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/runtime/bundle.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace VornKit {
namespace {

// What is known of the user and the machine, gathered to be hidden in the log lines. A part that
// can't be found stays empty.
struct Person {
  std::string login, full, host;
};

Person person() {
  Person out;
  // getpwuid() returns a record in storage that a later call may overwrite, so its strings are
  // copied at once; it returns null when the user has no record.
  if (const auto* entry = ::getpwuid(::getuid())) {
    out.login = entry->pw_name ? entry->pw_name : "";
    std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
    // The full name is the part before the first comma: "Full Name,Room 4" gives "Full Name". With
    // no comma the whole field is taken.
    out.full = gecos.substr(0, gecos.find(','));
  }
  char host[256] = {};
  // The buffer starts zeroed and its last byte isn't offered to the call, so the name ends in a
  // zero even if it was truncated.
  if (::gethostname(host, sizeof host - 1) == 0) out.host = host;
  return out;
}

std::string systemVersion() {
  struct utsname name {};
  if (::uname(&name) != 0) return "unknown";
  return std::string(name.sysname) + " " + name.release;
}

std::string infoText(std::string_view key) {
  auto value = VornShared::Bundle::main()->info(key);
  return value && value->is_string() ? value->get<std::string>() : "unknown";
}

}  // namespace

// Asks for the agents' set-up, reads the model when the reply comes, then leaves the slow part and
// the writing to Background. If the model is gone by the time of the reply, done isn't called.
void DiagnosticsModel::diagnostics(int phones, VornShared::Date at, std::function<void(std::string)> done) {
  std::weak_ptr<DiagnosticsModel> weak = weak_from_this();
  request<AgentsSetupReply>(
      "agents.setup", Params{}, [weak, phones, at, done = std::move(done)](Outcome<AgentsSetupReply> reply) mutable {
        auto model = weak.lock();
        if (!model) return;
        std::vector<AgentSetup> agents;
        // A failed reply doesn't stop the report: the list stays empty and the report says "none
        // reported".
        if (reply) {
          // Must come before the move below, which leaves the reply's list without its agents.
          model->agentsModel().readFresh(reply->agents);
          agents = std::move(reply->agents);
        }
        // What the model holds is read here, on the main queue ...
        static const std::vector<VornShared::Entry> none;
        // A reference here, but the Background step captures it by value and so works on its own
        // copy, whatever happens to the inbox meanwhile.
        const auto& entries = model->surroundings().inbox.get() ? model->surroundings().inbox.get()->entries : none;
        DiagnosticsFacts facts;
        // A kind met for the first time starts at 0 in the map, so the first entry makes it 1.
        for (const auto& entry : entries) ++facts.running[AgentKind::init(entry.kind).name()];
        for (const auto& agent : agents)
          facts.agents.push_back({agent.name,
                                  agent.version ? Diagnostics::cleanedVersion(*agent.version) : std::nullopt,
                                  std::string(VornShared::rawValue(agent.step))});
        facts.core = Diagnostics::core(model->surroundings().core.get());
        facts.phones = phones;
        // The model holds no cloud status yet.
        facts.cloud = Diagnostics::cloud(std::nullopt);
        auto voiceKey = model->surroundings().defaults().object("voiceKey");
        // Just these two stored words are passed on; a missing or different setting is reported as
        // "fn", so no arbitrary stored text enters the report.
        bool chosen = voiceKey && voiceKey->is_string() && (*voiceKey == "rightCommand" || *voiceKey == "rightOption");
        facts.voiceKey = chosen ? voiceKey->get<std::string>() : "fn";
#ifdef NDEBUG
        facts.debugBuild = false;
#else
        facts.debugBuild = true;
#endif
        // ... and the machine's facts, the log's scrub and the pane server's
        // look-up, which runs programs, on Background.
        model->surroundings().background().run(
            [facts = std::move(facts), entries, logFile = model->surroundings().supervisor->logFile(), at]() mutable {
              auto who = person();
              auto hidden = Diagnostics::names(entries, {}, who.login, who.full, who.host);
              // Without a log file the text is empty, no problem is found and the report says
              // "none".
              auto log = logFile ? Diagnostics::readLogTail(*logFile) : std::string();
              facts.appVersion = infoText("CFBundleShortVersionString");
              facts.appBuild = infoText("CFBundleVersion");
              facts.macOS = systemVersion();
              facts.chip = Diagnostics::chip();
              facts.model = Diagnostics::model();
              auto environment = VornShared::processEnvironment();
              facts.panex = Diagnostics::panex(
                  PanexSetup::find(CoreLocator::searchPath(environment), PanexSetup::vornsCopy(environment)));
              // Needs both the log and the names to hide, and the report is written last because
              // it takes the facts as they are.
              facts.problems = Diagnostics::problems(log, hidden, Diagnostics::problemLines);
              return Diagnostics::report(facts, at);
            },
            model->surroundings().mainQueue(), std::move(done));
      });
}

}  // namespace VornKit
