/*
 * Finds an agent kind or an offered folder in a request by comparing whole words. The text is put
 * in lower case by ICU, split into words by a character test the caller chooses, and the names are
 * looked up in that list. An agent kind always comes back, with a default when nothing matches,
 * while the folder may be none.
 */
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <ranges>

#include "agent_kind/agent_kind.h"
#include "router/router.h"
#include "text/text.h"

namespace router {
namespace {

// Full Unicode lower case; broken bytes become U+FFFD.
std::string lowered(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// The runs of characters that `keep` accepts, in order.
template <class Keep>
std::vector<std::string> words(std::string_view text, Keep keep) {
  std::vector<std::string> out;
  std::string word;
  for (std::string_view rest = text; !rest.empty();) {
    // The loop condition means there is a first character to read. Removing its size in bytes at
    // the end is what moves the loop on.
    const auto c = text::first(rest);
    if (keep(static_cast<UChar32>(c->value))) {
      word.append(rest.substr(0, c->size));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word starts.
      word.clear();
    }
    rest.remove_prefix(c->size);
  }
  // Text that ends inside a word has no separator after it to store that word.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

bool letter_or_digit(UChar32 c) { return u_isalpha(c) || u_isdigit(c); }

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> among) {
  return std::ranges::find(among, word) != among.end();
}

// Some "ask", "use" or "with" is directly followed by `then` (and `after`).
bool asked_for(const std::vector<std::string>& w, std::string_view then, std::string_view after = {}) {
  // The length of the phrase. Adding it to i, rather than subtracting it from the size, keeps the
  // unsigned arithmetic from wrapping when there are fewer words than that.
  const std::size_t need = after.empty() ? 2 : 3;
  for (std::size_t i = 0; i + need <= w.size(); ++i)
    if (is_one_of(w[i], {"ask", "use", "with"}) && w[i + 1] == then && (after.empty() || w[i + 2] == after))
      return true;
  return false;
}

}  // namespace

std::string kind_named(std::string_view text) {
  const auto w = words(lowered(text), letter_or_digit);
  const auto said = [&](std::string_view word) { return std::ranges::find(w, word) != w.end(); };
  const auto kind = [&]() -> agent_kind::Kind {
    using agent_kind::Kind;
    // The order decides when several are named: "codex or grok" gives codex.
    if (said("codex")) return Kind::codex;
    if (said("mistral") || asked_for(w, "vibe")) return Kind::vibe;
    if (said("opencode") || asked_for(w, "open", "code")) return Kind::opencode;
    if (said("grok")) return Kind::grok;
    return Kind::claude;
  }();
  return std::string(agent_kind::word(kind));
}

std::optional<std::string> folder_named(std::string_view text, const std::vector<Folder>& folders) {
  // "_" and "-" stay inside a word here, so "my-app" is one word and can equal a folder's name;
  // kind_named would split it in two.
  const auto w = words(lowered(text), [](UChar32 c) { return letter_or_digit(c) || c == '_' || c == '-'; });
  const auto said = [&](std::string_view word) { return std::ranges::find(w, word) != w.end(); };
  if (said("this"))
    if (auto here = std::ranges::find(folders, "this", &Folder::why); here != folders.end()) return here->path;
  for (const auto& folder : folders) {
    if (folder.why == "this") continue;
    std::string_view path = folder.path;
    while (path.ends_with('/')) path.remove_suffix(1);
    // For "/work/Web" this is "web". Without a slash rfind gives npos, and npos + 1 wraps to 0, so
    // the whole path is taken.
    const std::string last = lowered(path.substr(path.rfind('/') + 1));
    if (last.size() >= 3 && said(last)) return folder.path;
  }
  return std::nullopt;
}

}  // namespace router
