// Standing allowances: the key by which a question is recognised when it
// comes back, the records of an allowance and of its latest automatic
// answer, and the tests of which questions may be allowed, which allowance
// covers a question, and which questions only ask to read.
//
// Only low-stakes questions qualify: read with certainty, asking to act,
// not rated risky, offering a plain Yes, from an agent in one of Vorn's own
// pane servers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "panex/records.h"
#include "question/question.h"

namespace allow {

using Folder = std::optional<std::string>;

// What a question asks for, trimmed at both ends.
struct Command {
  std::string text;
  bool operator==(const Command&) const = default;
};
struct File {
  std::string path;
  bool operator==(const File&) const = default;
};
struct Tool {
  std::optional<std::string> prompt;
  std::optional<std::string> detail;
  bool operator==(const Tool&) const = default;
};
using Asks = std::variant<Command, File, Tool>;

// The key of a question in a working folder; equal keys are the same
// request coming back.
struct Same {
  std::optional<std::string> subject;
  Asks asks;
  Folder cwd;

  static Same of(const question::Question& question, const Folder& folder);
  // The plain words shown to the person: the command, the path, or the
  // tool request's prompt, detail or subject.
  std::string words() const;

  bool operator==(const Same&) const = default;
};

enum class What { command, file, tool };
std::string_view word(What what);
What what_of(const Same& same);

struct Allowance {
  std::string id;
  What what = What::command;
  std::string words;
  std::uint32_t used = 0;
  std::uint64_t since = 0;  // seconds since the Unix epoch
  std::optional<std::uint64_t> last_used;
  Same same;  // not sent
  bool operator==(const Allowance&) const = default;
};
// {"id", "what", "words", "used", "since", "last_used"}, the last only when set.
void to_json(nlohmann::json& out, const Allowance& allowance);

// The latest automatic answer on an entry.
struct Allowed {
  std::string allowance;  // its id
  std::string words;
  std::uint64_t at = 0;  // seconds since the Unix epoch
  clocks::Steady when;   // not sent
  bool operator==(const Allowed&) const = default;
};
// {"allowance", "words", "at"}.
void to_json(nlohmann::json& out, const Allowed& allowed);

// Why a question may not get a standing allowance; the words are the
// failure codes.
enum class Refusal { not_a_request, unsure, risky, no_plain_yes, elsewhere, prompt_only };
std::string_view word(Refusal refusal);

// A tool's request known by its prompt alone: an allowance of it would
// answer whatever the agent asks next under the same prompt.
bool prompt_only(const Same& same);

// The key of the question's plain Yes: its first answer that neither
// declines nor lasts, labelled "Yes", "Allow", "Allow once" or "Yes, proceed".
std::optional<std::uint8_t> once_yes(const question::Question& question);

// The plain-Yes key when the question may be allowed for the session.
std::expected<std::uint8_t, Refusal> allowable(const question::Question& question, panex::Origin origin);

struct Cover {
  const Allowance* allowance;  // one of the allowances passed in
  std::uint8_t key;            // the plain Yes to press
};
// The first allowance whose key is the question's, for a question the
// person could have allowed; nothing otherwise.
std::optional<Cover> covering(const std::vector<Allowance>& allowances, const question::Question& question,
                              const Folder& folder, panex::Origin origin);

// Whether a command line changes nothing, run in the given folder.
using ReadTest = std::function<bool(std::string_view command, const Folder& folder)>;
// The risk rules' test, with the home folder taken from HOME.
ReadTest rule_reads();

// Whether the question only asks, with certainty and a plain Yes, to run a
// low-risk command that reads.
bool only_reads(const question::Question& question, const Folder& folder, const ReadTest& reads = rule_reads());

}  // namespace allow
