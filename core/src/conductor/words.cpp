// The conductor's text rules and the rules of parts that wait for others.
#include <chrono>
#include <fmt/format.h>

#include "base/utf8/utf8.h"
#include "conductor/conductor.h"
#include "conductor/git.h"
#include "text/text.h"

namespace conductor {
namespace {

// The Latin letters a slug folds to their plain letter; others stay.
char folded(char32_t c) {
  switch (c) {
    case U'À':
    case U'Á':
    case U'Â':
    case U'Ä':
    case U'à':
    case U'á':
    case U'â':
    case U'ä':
      return 'a';
    case U'Ç':
    case U'ç':
      return 'c';
    case U'È':
    case U'É':
    case U'Ê':
    case U'Ë':
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
      return 'e';
    case U'Í':
    case U'Î':
    case U'Ï':
    case U'í':
    case U'î':
    case U'ï':
      return 'i';
    case U'Ñ':
    case U'ñ':
      return 'n';
    case U'Ó':
    case U'Ô':
    case U'Ö':
    case U'ó':
    case U'ô':
    case U'ö':
      return 'o';
    case U'Ù':
    case U'Ú':
    case U'Û':
    case U'Ü':
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü':
      return 'u';
    default:
      // Zero tells slug there is no plain letter, and the word ends there: "São" becomes "s-o", as
      // ã is not in the list.
      return 0;
  }
}

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

void to_json(nlohmann::json& out, const PartPlan& plan) {
  out = {{"title", plan.title}, {"kind", plan.kind},  {"folder", plan.folder}, {"instruction", plan.instruction},
         {"after", plan.after}, {"where", plan.where}};
  if (plan.model) out["model"] = *plan.model;
}

std::string slug(std::string_view text) {
  // Every character that is not an ASCII letter or digit ends a word.
  std::vector<std::string> words(1);
  while (auto c = text::first(text)) {
    // A one-byte character is taken as it is; longer ones count only if folded knows them, so the
    // slug is pure ASCII.
    char letter = c->size == 1 ? text[0] : folded(c->value);
    text.remove_prefix(c->size);
    if (letter != 0 && ascii_alnum(letter)) {
      words.back() += static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
    } else if (!words.back().empty()) {
      // Stops when the third word ends: "Fix the login page" gives "fix-the-login".
      if (words.size() == 3) break;
      words.emplace_back();
    }
  }
  // A separator at the end leaves an empty word behind, which would add a trailing hyphen: "Fix
  // it!" gives "fix-it".
  if (words.back().empty()) words.pop_back();
  std::string out = text::join(words, "-");
  if (out.size() > 32) {
    // Cutting by bytes can't split a character, as all are ASCII, but it can leave a hyphen at the
    // end.
    out.resize(32);
    while (out.ends_with('-')) out.pop_back();
  }
  return out.empty() ? "goal" : out;
}

std::string clip(std::string_view text, std::size_t max) {
  // Counts characters, not bytes, and the ellipsis is one of them: "branches" with a max of 5
  // gives "bran…". A max of 0 means no limit, which also keeps `max - 1` from wrapping.
  if (max == 0 || text::chars(text) <= max) return std::string(text);
  return std::string(text::first_chars(text, max - 1)) + "…";
}

std::string one_line(std::string_view text) { return text::one_line(text); }

// 1, 2, 3 gives "1, 2 and 3"; a single number stands alone, and an empty list gives an empty
// string.
std::string numbers(const std::vector<std::uint32_t>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += i + 1 == list.size() ? " and " : ", ";
    out += std::to_string(list[i]);
  }
  return out;
}

std::string without_controls(std::string_view bytes) {
  std::string out = utf8::without_controls(utf8::lossy(bytes));
  // Newlines and tabs go as well, because prompt_of and told_line put these words inside one line
  // of a prompt, where a newline would start another.
  std::erase_if(out, [](char c) { return c == '\n' || c == '\t'; });
  return out;
}

// A name is free only if no stored run has it and none of the branches and worktrees the run could
// need exist. For "fix-login" with two parts, each repository is checked for the branches
// "vorn/conductor-fix-login", "vorn/fix-login-1" and "vorn/fix-login-2", and for the matching
// worktrees.
std::string free_name(const std::string& slug, std::size_t parts, const std::vector<std::string>& roots) {
  const auto taken = run_names();
  // Several parts can share a repository; each is asked about once.
  std::vector<std::string> repos;
  for (const auto& root : roots)
    if (std::ranges::find(repos, root) == repos.end()) repos.push_back(root);
  auto free = [&](const std::string& name) {
    if (std::ranges::find(taken, name) != taken.end()) return false;
    for (const auto& root : repos) {
      if (git::branch_exists(root, "vorn/conductor-" + name) ||
          git::tree_exists(git::tree_path(root, name + "-together")))
        return false;
      for (std::size_t n = 1; n <= parts; ++n) {
        auto own = fmt::format("{}-{}", name, n);
        if (git::branch_exists(root, "vorn/" + own) || git::tree_exists(git::tree_path(root, own))) return false;
      }
    }
    return true;
  };
  if (free(slug)) return slug;
  for (int m = 2; m <= 99; ++m)
    if (auto name = fmt::format("{}-{}", slug, m); free(name)) return name;
  // With the slug and its variants up to 99 taken, the seconds since the epoch become the suffix,
  // held at 0 or above.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return fmt::format("{}-{}", slug,
                     std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

// Walks the `after` lists from one part; `from` and `target` are positions from 0, while `after`
// holds numbers from 1. If part 3 waits for 2 and 2 for 1, then from 2 to target 0 is true.
bool waits_for(const std::vector<PartPlan>& plans, std::size_t from, std::size_t target) {
  if (from >= plans.size()) return false;
  std::vector<bool> visited(plans.size(), false);
  std::vector<std::size_t> stack{from};
  while (!stack.empty()) {
    auto at = stack.back();
    stack.pop_back();
    for (auto a : plans[at].after) {
      if (a == 0) continue;
      auto position = a - 1;
      // Tested before `visited`, so asking whether a part waits for itself finds a loop. `visited`
      // makes the walk end when there are loops that miss the target.
      if (position == target) return true;
      if (position < plans.size() && !visited[position]) {
        visited[position] = true;
        stack.push_back(position);
      }
    }
  }
  return false;
}

// Takes away parts that wait for nothing, then those that only waited for them, until none is left
// to take. What remains is in a loop or waits for one: if 1 and 2 wait for each other, 3 waits for
// 1 and 4 for nothing, the answer is 1, 2, 3.
std::optional<std::vector<std::uint32_t>> waits_in_a_loop(const std::vector<PartPlan>& plans) {
  const auto n = plans.size();
  std::vector<std::size_t> waits(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (auto a : plans[i].after) waits[i] += a >= 1 && a <= n;
  std::vector<bool> visited(n, false);
  std::vector<std::size_t> stack;
  for (std::size_t i = 0; i < n; ++i)
    if (waits[i] == 0) stack.push_back(i);
  while (!stack.empty()) {
    auto p = stack.back();
    stack.pop_back();
    visited[p] = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (visited[i]) continue;
      // A number listed twice was counted twice above, so it is counted down twice here, and the
      // part is pushed once, on reaching zero.
      for (auto a : plans[i].after)
        if (a == p + 1 && waits[i] > 0 && --waits[i] == 0) stack.push_back(i);
    }
  }
  std::vector<std::uint32_t> stuck;
  for (std::size_t i = 0; i < n; ++i)
    if (!visited[i]) stuck.push_back(static_cast<std::uint32_t>(i + 1));
  if (stuck.empty()) return std::nullopt;
  return stuck;
}

}  // namespace conductor
