// One function per pane-server verb: each builds the argument list, runs it
// through the flocket and reads the reply into its record. Free text (a
// prompt, typed text) follows "--", so the pane server can never read it
// as one of its options. The lists, a pane's processes, an agent's visible
// screen (plain or coloured) and its keys go over the server's socket when
// its file is there, so what is asked often (and an answer's key and the
// reads around it) starts no program.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "panex/error.h"
#include "panex/flocket.h"
#include "panex/records.h"

namespace panex {

// Which text a screen read returns.
enum class Source { Visible, Recent, RecentUnwrapped, Detection };
std::string_view word(Source source);

template <class T>
using Result = std::expected<T, Error>;
using Done = Result<void>;

Result<std::vector<ListedPane>> list_panes(const Flocket& f);
// The pane's terminal title; empty when the reply has none.
Result<std::string> pane_title(const Flocket& f, const std::string& pane);
// Starts an agent; gives true when it started but the server didn't see it
// become ready. A busy pane is tried again for 5 seconds.
Result<bool> start_with(const Flocket& f, const std::string& name, const std::string& kind, const std::string& pane,
                        const std::vector<std::string>& args, clocks::Clock& clock = clocks::real());
Done wait_ready(const Flocket& f, const std::string& name, uint64_t milliseconds);
Result<std::vector<Agent>> list_agents(const Flocket& f);
Result<Pane> current_pane(const Flocket& f);
Done report_agent(const Flocket& f, const std::string& pane, const std::string& agent, const std::string& state,
                  uint64_t seq);
Done release_agent(const Flocket& f, const std::string& pane, const std::string& agent, uint64_t seq);
Result<Opened> open_workspace(const Flocket& f, const std::string& cwd, const std::string& label);
Done send_pane_keys(const Flocket& f, const std::string& pane, const std::vector<std::string>& keys);
// All keys in one command; an agent the server no longer knows by name
// gets them through its pane.
Done send_key_sequence(const Flocket& f, const std::string& agent, const std::vector<std::string>& keys);
Result<std::vector<ForegroundProcess>> foreground_processes(const Flocket& f, const std::string& pane);
// The screen text exactly as the pane server printed it.
Result<std::string> read(const Flocket& f, const std::string& agent, Source source, std::optional<uint32_t> lines,
                         bool ansi);
// Gives an agent a prompt; one the server no longer knows by name gets the
// text typed into its pane on one line, then enter.
Done prompt(const Flocket& f, const std::string& agent, const std::string& text);
// The pane the named agent runs in.
Result<std::string> pane_of(const Flocket& f, const std::string& agent);
// The pane's size in the layout; none when the layout doesn't hold it.
Result<std::optional<Size>> pane_size(const Flocket& f, const std::string& pane);
Result<std::string> read_pane(const Flocket& f, const std::string& pane, uint32_t lines);
Done send_text(const Flocket& f, const std::string& pane, const std::string& text);
// The installed pane server's version word, from "panex --version".
Result<std::string> installed_version();

// 1 to 32 bytes: a lower-case ASCII letter, then lower-case letters,
// digits, "-" and "_".
bool valid_agent_name(std::string_view name);

}  // namespace panex
