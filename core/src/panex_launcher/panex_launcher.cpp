/*
 * Starts, resumes and prompts agents in panes of the own instance, giving each its name there.
 * Most kinds are started by the server's "agent start" verb; vibe and opencode are typed into the
 * pane's shell as a command line, and `come_up` then polls the pane until the program shows that
 * it is up. Both ways give true when the agent runs but isn't ready for a prompt yet, and false
 * otherwise. Waits go through the injected clock.
 */
#include "panex_launcher/panex_launcher.h"

#include <algorithm>
#include <cctype>
#include <span>

#include <fmt/format.h>

#include "agent_kind/agent_kind.h"
#include "opencode/opencode.h"
#include "session/opencode.h"
#include "session/files.h"
#include "setup_agents/setup_agents.h"
#include "settings/settings.h"
#include "task/folders.h"
#include "text/text.h"
#include "vibe/vibe.h"

namespace panex {
namespace {

using Args = std::vector<std::string>;

// The pause between tries and between polls; the windows below are checked after a try, so the
// last one may end later.
constexpr auto kPause = std::chrono::milliseconds(250);
constexpr auto kNameTakenWindow = std::chrono::seconds(20);
constexpr auto kComeUpWindow = std::chrono::seconds(60);
// Refusals that `resume_as` waits out, as a name or a pane may become free again.
constexpr std::string_view kRetried[] = {"agent_name_taken", "agent_pane_busy"};
// Answers after which `resume_as` takes the program as started and only its name as missing.
constexpr std::string_view kLate[] = {"agent_start_timeout", "timeout"};

// One form for the start states of both typed programs, so `come_up` needs no knowledge of either.
// Any state that is neither ready nor asking counts as starting and is polled on.
enum class Shown { ready, asking, starting };

Shown shown(vibe::StartState s) {
  return s == vibe::StartState::ready ? Shown::ready : s == vibe::StartState::asking ? Shown::asking : Shown::starting;
}
Shown shown(opencode::StartState s) {
  return s == opencode::StartState::ready    ? Shown::ready
         : s == opencode::StartState::asking ? Shown::asking
                                             : Shown::starting;
}

// Quotes nothing itself: words for a shell must already be quoted.
std::string joined(const Args& words) { return text::join(words, " "); }

Done run_done(const Flocket& f, const Args& args) {
  auto out = f.run(args);
  if (!out) return std::unexpected(out.error());
  return {};
}

bool refused_with_any(const Error& error, std::span<const std::string_view> codes) {
  return std::ranges::any_of(codes, [&](std::string_view code) { return error.refused_with(code); });
}

// The set-up's kind of a kind word; an unknown word has none.
std::optional<setup_agents::Kind> setup_kind(std::string_view word) {
  for (auto kind : setup_agents::kinds)
    if (setup_agents::program_name(kind) == word) return kind;
  return std::nullopt;
}

// Used before a session id becomes part of a typed line, so the pane is still untouched when this
// is returned.
Error not_typed(std::string_view agent) {
  return Error::failed(std::string("the session id isn't one of ") + std::string(agent) +
                       "'s, so nothing was typed into its pane");
}

}  // namespace

// What a typed start waits for.
struct PanexLauncher::Typed {
  std::string_view program;  // the foreground process that shows it runs
  // A plain function pointer, so only lambdas without captures fit.
  Shown (*state)(std::string_view screen);
  bool report;                          // tell the pane server the agent "vibe" and its state
  std::vector<std::string_view> retry;  // refusals of the rename that wait on
  std::string_view too_late;
};

// A quote can't stand inside single quotes, so each one closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'. An empty word gives '' and stays an argument.
std::string shell_quoted(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The minimum of 5 asks for at least one character after "ses_"; all_of alone would accept none.
// The cast is needed because isalnum is undefined for negative values.
bool opencode_session_id(std::string_view id) {
  return id.size() >= 5 && id.size() <= 64 && id.starts_with("ses_") &&
         std::ranges::all_of(id.substr(4), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Only `current_pane` asks `yours_`; the other operations act on `own_`. The clock is held by
// pointer and must outlive the launcher.
PanexLauncher::PanexLauncher(Flocket yours, Flocket own, Wiring wiring, clocks::Clock& clock, Finder finder)
    : yours_(std::move(yours)),
      own_(std::move(own)),
      wiring_(std::move(wiring)),
      clock_(&clock),
      finder_(std::move(finder)) {}

Result<Pane> PanexLauncher::current_pane() { return panex::current_pane(yours_); }

// Empty both when the program is found and when the kind is unknown, so an empty result doesn't
// prove that the kind exists.
std::optional<std::string> PanexLauncher::missing(const std::string& kind) {
  const auto setup = setup_kind(kind);
  if (!setup || finder_(*setup)) return std::nullopt;
  const auto program = setup_agents::program_name(*setup);
  // This project's own ways, as its README gives them: the app's install
  // command, and for the kinds it pins, the offline try-out.
  auto line =
      fmt::format("{} isn't installed: there's no {} on the search path. Install it in the app with :install {}",
                  setup_agents::name(*setup), program, program);
  if (*setup == setup_agents::Kind::claude || *setup == setup_agents::Kind::codex ||
      *setup == setup_agents::Kind::open_code)
    return line + fmt::format(", or try it offline with scripts/try-agent.sh {}.", program);
  return line + ".";
}

Result<Opened> PanexLauncher::open(const std::string& cwd, const std::string& label) {
  return open_workspace(own_, cwd, label);
}

// Cuts to whole milliseconds, so a wait below one becomes 0.
Done PanexLauncher::wait_ready(const std::string& name, std::chrono::nanoseconds timeout) {
  return panex::wait_ready(own_, name, std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
}

Done PanexLauncher::close(const Opened& opened) { return run_done(own_, {"workspace", "close", opened.workspace_id}); }

Done PanexLauncher::prompt(const std::string& name, const std::string& text) { return panex::prompt(own_, name, text); }

// The settings are loaded on each call, so a changed switch counts from the next start on. No
// wiring, the switch off, or no words for this kind all give an empty list.
std::vector<std::string> PanexLauncher::talk_args(const std::string& name, const std::string& kind) const {
  if (!wiring_ || !settings::Settings::load().agents_talk) return {};
  return wiring_(name, kind).value_or(Args{});
}

Result<bool> PanexLauncher::start_model(const std::string& name, const std::string& kind, const std::string& pane,
                                        const std::optional<std::string>& model) {
  if (agent_kind::parse(kind) == agent_kind::Kind::opencode) return start_opencode(name, pane, {});
  if (agent_kind::parse(kind) == agent_kind::Kind::vibe) return start_vibe(name, pane, {});
  Args args = task::model_args(kind, model);
  for (auto& word : talk_args(name, kind)) args.push_back(std::move(word));
  const auto first = clock_->now();
  for (;;) {
    auto started = start_with(own_, name, kind, pane, args, *clock_);
    // Only a taken name is waited for here, up to 20 seconds; `start_with` has already waited out
    // a busy pane inside each try.
    if (started || !started.error().refused_with("agent_name_taken") || clock_->now() - first >= kNameTakenWindow)
      return started;
    clock_->sleep(kPause);
  }
}

// Resumes as a fork of the session. The typed kinds check the id's form first, as it goes into a
// shell line; the others pass it on as a separate argument.
Result<bool> PanexLauncher::resume_as(const std::string& name, const std::string& pane, const std::string& session,
                                      const std::string& kind) {
  if (agent_kind::parse(kind) == agent_kind::Kind::vibe) {
    if (!session::files::hex_id(session)) return std::unexpected(not_typed("Mistral Vibe"));
    return start_vibe(name, pane, {"--resume", session});
  }
  if (agent_kind::parse(kind) == agent_kind::Kind::opencode) {
    if (!opencode_session_id(session)) return std::unexpected(not_typed("OpenCode"));
    return start_opencode(name, pane, {"-s", session, "--fork"});
  }
  // A kind that doesn't parse is started as claude, and from here on `word` is used in place of
  // `kind`.
  const std::string word(agent_kind::word(agent_kind::parse_or_claude(kind)));
  Args verb{"agent", "start", name, "--kind", word, "--pane", pane, "--timeout", "120000", "--"};
  // Codex forks through a subcommand, the others through flags; either way these words precede the
  // talk arguments.
  if (agent_kind::parse(word) == agent_kind::Kind::codex)
    verb.insert(verb.end(), {"fork", session});
  else
    verb.insert(verb.end(), {"--resume", session, "--fork-session"});
  for (auto& arg : talk_args(name, word)) verb.push_back(std::move(arg));
  const auto first = clock_->now();
  for (;;) {
    auto done = run_done(own_, verb);
    if (done) return false;
    if (done.error().refused_with("agent_not_ready")) return true;
    // Taken names and busy panes are tried again until 20 seconds have passed, then returned as
    // errors. An answer in kLate isn't tried again, since that would start a second program:
    // "timeout" leads straight to the rename, which gives the running agent its name.
    if (!refused_with_any(done.error(), kRetried) || clock_->now() - first >= kNameTakenWindow) {
      if (!refused_with_any(done.error(), kLate)) return std::unexpected(done.error());
      // The program started; the server just didn't recognise it in time.
      auto renamed = run_done(own_, {"agent", "rename", pane, name});
      if (!renamed) return std::unexpected(renamed.error());
      return false;
    }
    clock_->sleep(kPause);
  }
}

Result<bool> PanexLauncher::start_vibe(const std::string& name, const std::string& pane, const Args& extra) {
  Args words{shell_quoted("vibe")};
  for (const auto& word : extra) words.push_back(shell_quoted(word));
  // The typed word is "vibe", but the process looked for is "vibe-rs". Static, so one record
  // serves all starts.
  static const Typed vibe{.program = "vibe-rs",
                          .state = [](std::string_view screen) { return shown(vibe::start_state(screen)); },
                          .report = true,
                          .retry = {"agent_name_taken"},
                          .too_late = "Mistral Vibe didn't come up within a minute"};
  return come_up(name, pane, joined(words), vibe);
}

// Builds the line in a fixed order: assignments, program, "--standalone" where it applies, talk
// arguments, then `extra`.
Result<bool> PanexLauncher::start_opencode(const std::string& name, const std::string& pane, const Args& extra) {
  Args assignments, plain;
  constexpr std::string_view kConfig = "OPENCODE_CONFIG=";
  for (auto& arg : talk_args(name, "opencode")) {
    // Only the value is quoted, because a shell takes a word as an assignment only while its name
    // and "=" are bare: /a b gives OPENCODE_CONFIG='/a b'. For the same reason these words must
    // stand before the program.
    if (arg.size() > 15 && arg.starts_with(kConfig))
      assignments.push_back(std::string(kConfig) + shell_quoted(std::string_view(arg).substr(kConfig.size())));
    else
      plain.push_back(shell_quoted(arg));
  }
  // Without a found path the bare name is typed and the pane's shell searches for it; the version
  // is then unknown and not treated as 2.
  auto program = opencode::session::find_program();
  const bool two = program && setup_agents::opencode_major(*program) == 2;
  Args words = assignments;
  words.push_back(shell_quoted(program ? program->string() : "opencode"));
  if (two && !assignments.empty()) words.push_back(shell_quoted("--standalone"));
  words.insert(words.end(), plain.begin(), plain.end());
  // Major version 2 gets no "--fork": {"-s", "ses_a", "--fork"} is typed as '-s' 'ses_a'.
  for (const auto& arg : extra)
    if (!(two && arg == "--fork")) words.push_back(shell_quoted(arg));
  // Nothing is reported for this program, so the rename depends on the server finding the agent
  // itself; "agent_not_found" is therefore waited on too.
  static const Typed opencode{.program = "opencode",
                              .state = [](std::string_view screen) { return shown(opencode::start_state(screen)); },
                              .report = false,
                              .retry = {"agent_not_found", "agent_name_taken"},
                              .too_late = "OpenCode didn't come up within a minute"};
  return come_up(name, pane, joined(words), opencode);
}

Result<bool> PanexLauncher::come_up(const std::string& name, const std::string& pane, const std::string& line,
                                    const Typed& typed) {
  // Typed once, outside the loop; each later round only looks, so the program can't be started
  // twice.
  if (auto ran = run_done(own_, {"pane", "run", pane, "--", line}); !ran) return std::unexpected(ran.error());
  const auto deadline = clock_->now() + kComeUpWindow;
  for (;;) {
    // A failed listing counts as no processes, so a passing error costs one round and not the
    // start.
    auto processes = foreground_processes(own_, pane).value_or(std::vector<ForegroundProcess>{});
    // The process is checked before the screen, which may still show the shell or an earlier
    // program's text.
    if (std::ranges::any_of(processes, [&](const ForegroundProcess& p) { return p.is(typed.program); })) {
      auto screen = own_.run({"pane", "read", pane, "--source", "visible", "--format", "ansi"}).value_or("");
      const Shown state = typed.state(screen);
      if (state != Shown::starting) {
        const bool asking = state == Shown::asking;
        if (typed.report) {
          // The wall clock gives the sequence number, so a later report carries a higher one as
          // long as that clock moves forward. A time before the epoch becomes 0, as the cast would
          // turn it into a huge number.
          const auto ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(clock_->wall().time_since_epoch()).count();
          // Comes before the rename, since for this kind a rename refused with "agent_not_found"
          // would end the start. When the rename is retried, the report is sent again with the
          // state just read.
          auto reported =
              report_agent(own_, pane, "vibe", asking ? "blocked" : "idle", ms < 0 ? 0 : static_cast<uint64_t>(ms));
          if (!reported) return std::unexpected(reported.error());
        }
        auto renamed = run_done(own_, {"agent", "rename", pane, name});
        if (renamed) return asking;
        // A refusal listed in `retry` falls through to the deadline and the pause; the next round
        // reads the screen again, so the returned `asking` is fresh.
        if (!refused_with_any(renamed.error(), typed.retry)) return std::unexpected(renamed.error());
      }
    }
    // Checked at the end of a round, so the pane is looked at least once, however long the first
    // calls took.
    if (clock_->now() >= deadline) return std::unexpected(Error::failed(std::string(typed.too_late)));
    clock_->sleep(kPause);
  }
}

}  // namespace panex
