// Whether an agent's pane may be typed into: no question on screen and no
// prompt half typed, read per agent kind from the screen with its codes.
#include <algorithm>
#include <charconv>

#include "agent_kind/agent_kind.h"
#include "question/opencode.h"
#include "question/parse.h"
#include "talk/deliver.h"
#include "text/ansi.h"
#include "text/text.h"

namespace talk {
namespace {

constexpr std::string_view kPrompt = "\u276F";  // ❯
constexpr std::string_view kCodex = "\u203A";   // ›
constexpr std::string_view kBox = "\u2503";     // ┃
constexpr std::string_view kThin = "\u2500";    // ─
constexpr std::string_view kHeavy = "\u2501";   // ━
constexpr std::string_view kBorder = "\u2502";  // │

// A line as the marker tests see it: no codes, no leading white space.
std::string marked(std::string_view line) { return std::string(text::trim_start(text::strip_ansi(line))); }

// The caller must have checked that text starts with prefix; substr throws when text is the
// shorter of the two.
std::string_view after(std::string_view text, std::string_view prefix) { return text.substr(prefix.size()); }

// A horizontal rule: at least 10 characters, all ─ or ━.
bool rule(std::string_view line) {
  const std::string bare(text::trim(text::strip_ansi(line)));
  // The length is counted in characters, not bytes: four ─ already take 12 bytes.
  if (text::chars(bare) < 10) return false;
  // Strips whole marks from the front, three bytes each in UTF-8. Light and heavy marks may mix,
  // but one other character, such as a title set into the line, makes it no rule.
  for (std::string_view rest = bare; !rest.empty();) {
    if (rest.starts_with(kThin))
      rest.remove_prefix(kThin.size());
    else if (rest.starts_with(kHeavy))
      rest.remove_prefix(kHeavy.size());
    else
      return false;
  }
  return true;
}

// Text after the marker that isn't a dim placeholder.
bool typed(std::string_view rest, std::string_view line, std::string_view marker) {
  // The text is tested on the stripped line and the shade on the raw one, since stripping the
  // codes drops the shade too.
  return !text::trim(rest).empty() && !dim_after(line, marker);
}

// Trims white space and │ from both ends.
std::string_view without_borders(std::string_view text) {
  // One pass may not do, as blanks and borders can alternate: "│ hi │" loses its borders in the
  // first pass and its blanks in the second, and the third changes nothing and returns.
  for (;;) {
    const std::string_view before = text;
    text = text::trim(text);
    while (text.starts_with(kBorder)) text.remove_prefix(kBorder.size());
    while (text.ends_with(kBorder)) text.remove_suffix(kBorder.size());
    if (text == before) return text;
  }
}

// The display codes of the escape sequences collected, 0 to 65535 each.
std::vector<std::uint32_t> codes_in(std::string_view sequences) {
  std::vector<std::uint32_t> codes;
  for (std::size_t i = 0; i < sequences.size();) {
    // Anything but a digit just separates numbers, so ESC[38;5;240m gives 38, 5 and 240.
    if (sequences[i] < '0' || sequences[i] > '9') {
      ++i;
      continue;
    }
    std::uint32_t value = 0;
    // The cap is applied at each digit, so a long run of digits stays at 65535 and the largest
    // step before the cap, 655359, fits in 32 bits.
    for (; i < sequences.size() && sequences[i] >= '0' && sequences[i] <= '9'; ++i)
      value = std::min<std::uint32_t>(65535, value * 10 + static_cast<std::uint32_t>(sequences[i] - '0'));
    codes.push_back(value);
  }
  return codes;
}

}  // namespace

bool dim_after(std::string_view line, std::string_view marker) {
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return false;
  std::string sequences;
  // Collects the escape sequences between the marker and the first visible character. Those before
  // the marker aren't looked at, so a colour set for the marker itself doesn't count.
  for (std::string_view rest = line.substr(at + marker.size()); !rest.empty();) {
    if (rest.front() == '\x1b') {
      // A sequence is taken up to its m; without one, the rest of the line is taken and the walk
      // ends.
      const auto m = rest.find('m');
      const auto end = m == std::string_view::npos ? rest.size() : m + 1;
      sequences.append(rest.substr(0, end));
      rest.remove_prefix(end);
      continue;
    }
    auto c = text::first(rest);
    if (!c || !text::is_space(c->value)) break;
    rest.remove_prefix(c->size);
  }
  const auto codes = codes_in(sequences);
  bool dim = false;
  // Later codes override earlier ones, so the result is the state at the first visible character:
  // 2 followed by 22 ends as not dim.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto left = codes.size() - i - 1;  // codes after this one
    switch (codes[i]) {
      case 2:
      case 90:
        dim = true;
        break;
      case 0:
      case 22:
      case 37:
      case 39:
      case 97:
        dim = false;
        break;
      case 38:
        // An indexed colour: 38;5;240 is dim, as 240 lies between 232 and 250, and 38;5;15 is not.
        // The min keeps i inside a list that was cut short.
        if (left >= 1 && codes[i + 1] == 5) {
          dim = left >= 2 && (codes[i + 2] == 8 || (codes[i + 2] >= 232 && codes[i + 2] <= 250));
          i += std::min<std::size_t>(2, left);
        } else if (left >= 1 && codes[i + 1] == 2) {
          // An RGB colour is dim when its three parts are equal and below 200: 120;120;120 is,
          // 220;220;220 isn't.
          dim = left >= 4 && codes[i + 2] == codes[i + 3] && codes[i + 3] == codes[i + 4] && codes[i + 2] < 200;
          i += std::min<std::size_t>(4, left);
        }
        break;
      case 48:
        // A background leaves dim as it was, but its arguments must be skipped: the last 2 of
        // 48;5;2 isn't the faint code.
        if (left >= 1 && codes[i + 1] == 5)
          i += std::min<std::size_t>(2, left);
        else if (left >= 1 && codes[i + 1] == 2)
          i += std::min<std::size_t>(4, left);
        break;
      default:
        break;
    }
  }
  return dim;
}

bool has_draft(std::string_view screen) {
  const auto lines = text::lines(screen);
  // From the bottom up: a ❯ line with a rule directly above and below.
  for (std::size_t n = lines.size(); n >= 3; --n) {
    // With five lines the first try has the field at 3 and the rules at 2 and 4. As n stays at 3
    // or more, k - 1 can't wrap below 0.
    const std::size_t below = n - 1, k = n - 2;
    const std::string field = marked(lines[k]);
    if (!field.starts_with(kPrompt) || !rule(lines[k - 1]) || !rule(lines[below])) continue;
    // The lowest framed field settles the answer, so a prompt further up the screen can't.
    return typed(after(field, kPrompt), lines[k], kPrompt);
  }
  return false;
}

bool codex_has_draft(std::string_view screen) {
  const auto lines = text::lines(screen);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::string field = marked(*line);
    if (!field.starts_with(kCodex)) continue;
    const std::string_view rest = text::trim(after(field, kCodex));
    // This placeholder is refused by its exact words whatever its shade; other text counts unless
    // it is dim.
    return rest != "Ask Codex to do anything" && typed(rest, *line, kCodex);
  }
  return false;
}

bool opencode_has_draft(std::string_view screen) {
  // An open list counts as a draft, which keeps can_deliver_to from answering free while it is up.
  if (question::opencode::list_open(screen)) return true;
  const std::string plain = text::strip_ansi(screen);
  const auto lines = text::lines(plain);
  const auto boxed = [&](std::size_t i) { return text::trim_start(lines[i]).starts_with(kBox); };
  std::size_t bottom = lines.size();
  while (bottom > 0 && !boxed(bottom - 1)) --bottom;
  if (bottom == 0) return false;
  std::size_t top = bottom - 1;
  while (top > 0 && boxed(top - 1)) --top;
  for (std::size_t i = top; i + 1 < bottom; ++i) {
    std::string_view inside = text::trim_start(lines[i]);
    while (inside.starts_with(kBox)) inside.remove_prefix(kBox.size());
    inside = text::trim(inside);
    // The placeholder is told by its words here, as the codes that would show its shade are
    // already gone.
    if (!inside.empty() && !inside.starts_with("Ask anything\u2026")) return true;
  }
  return false;
}

bool vibe_has_draft(std::string_view screen) {
  const std::string plain = text::strip_ansi(screen);
  const auto lines = text::lines(plain);
  // Searches from the top: the first line starting with ─ that has a > line right under it
  // decides. Shade plays no part.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view next = text::trim_start(lines[i + 1]);
    if (text::trim_start(lines[i]).starts_with(kThin) && next.starts_with('>'))
      return !text::trim(next.substr(1)).empty();
  }
  return false;
}

bool grok_has_draft(std::string_view screen) {
  const std::string field_start = std::string(kBorder) + " " + std::string(kPrompt);
  const auto lines = text::lines(screen);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::string field = marked(*line);
    if (!field.starts_with(field_start)) continue;
    // The box's closing │ and the padding must go, or an empty field would look typed into.
    const std::string_view rest = without_borders(std::string_view(field).substr(field.find(kPrompt) + kPrompt.size()));
    return typed(rest, *line, kPrompt);
  }
  return false;
}

Gate can_deliver_to(std::string_view kind, std::string_view plain, std::string_view ansi) {
  // A question is looked for first and wins over a draft; deliver_once passes over the message on
  // either. The draft tests get the coded screen because some of them tell a placeholder by its
  // shade.
  if (question::parse_for(kind, plain)) return Gate::question;
  bool draft = false;
  if (agent_kind::parse(kind) == agent_kind::Kind::codex)
    draft = codex_has_draft(ansi);
  else if (agent_kind::parse(kind) == agent_kind::Kind::opencode)
    draft = opencode_has_draft(ansi);
  else if (agent_kind::parse(kind) == agent_kind::Kind::vibe)
    draft = vibe_has_draft(ansi);
  else if (agent_kind::parse(kind) == agent_kind::Kind::grok)
    draft = grok_has_draft(ansi);
  else
    draft = has_draft(ansi);
  return draft ? Gate::draft : Gate::free;
}

bool has_tools(const std::vector<std::string>& argv) {
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    // The flag's value is the next word, hence the bound on i + 1. In Read,mcp__vorn__reply the
    // first piece doesn't match and the second does.
    if (argv[i] != "--allowedTools") continue;
    for (std::string_view rest = argv[i + 1];;) {
      const auto comma = rest.find(',');
      const std::string_view piece = rest.substr(0, comma);
      if (piece.size() >= 11 && piece.starts_with("mcp__vorn__")) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::ranges::any_of(
      argv, [](const std::string& word) { return word.size() > 24 && word.starts_with("mcp_servers.vorn.command="); });
}

}  // namespace talk
