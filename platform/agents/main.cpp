// fixture-agent: draws an agent's screen and reacts to keys as a script
// says, for tests and demonstrations without the real agents.
//
//   fixture-agent [--kind KIND] [--script FILE] [--record FILE] [--no-report] [--source NAME]
//                 [--enter-in-paste]
//
// Run as claude or codex with a sign-in command's arguments ("auth login",
// "login status"...), it behaves as that command (src/sign_in.h).
//
// KIND defaults to the program's own name when that is an agent's (claude,
// codex, opencode, vibe or vibe-rs, grok), else claude. FILE defaults come
// from $FIXTURE_SCRIPT and $FIXTURE_RECORD. --help prints the usage; other
// arguments are recorded.
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "agent.h"
#include "sign_in.h"

namespace {

constexpr const char* kUsage =
    "Usage: fixture-agent [--kind KIND] [--script FILE] [--record FILE] [--no-report] [--source NAME]\n"
    "                     [--enter-in-paste]\n"
    "Draws an agent's screen and reacts to keys as its script says.\n";

std::string kind_of(const std::string& program) {
  std::string name = program.substr(program.rfind('/') + 1);
  if (name == "vibe-rs") return "vibe";
  for (const char* kind : {"claude", "codex", "opencode", "vibe", "grok"})
    if (name == kind) return kind;
  return "claude";
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  fixture::Options options;
  options.kind = kind_of(argv[0]);
  if (auto status = fixture::sign_in(options.kind, std::vector<std::string>(argv + 1, argv + argc))) return *status;
  std::optional<std::string> script_path = env("FIXTURE_SCRIPT");
  options.record_path = env("FIXTURE_RECORD");
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--kind" && has_value)
      options.kind = argv[++i];
    else if (arg == "--script" && has_value)
      script_path = argv[++i];
    else if (arg == "--record" && has_value)
      options.record_path = argv[++i];
    else if (arg == "--source" && has_value)
      options.source = argv[++i];
    else if (arg == "--no-report")
      options.report = false;
    else if (arg == "--enter-in-paste")
      options.enter_in_paste = true;
    else if (arg == "--help" || arg == "-h")
      return fmt::print("{}", kUsage), 0;
    else
      options.other_args.push_back(arg);
  }
  options.script = fixture::default_script(options.kind);
  if (script_path) {
    std::ifstream in(*script_path);
    std::stringstream text;
    text << in.rdbuf();
    auto script = in ? fixture::parse_script(text.str(), options.kind)
                     : std::unexpected(fmt::format("{} can't be read", *script_path));
    if (!script) {
      fmt::print(stderr, "fixture-agent: {}\n", script.error());
      return 2;
    }
    options.script = *script;
  }
  return fixture::run(options);
}
