/*
 * Holds the inbox's key table and answers questions about it: which row a typed key belongs to,
 * and how a row reads in a list, in `help` or in the manual. A lookup treats one byte as a plain
 * key, where case counts, and longer text as a shown name, where it doesn't. Rows carry their own
 * words or a hint function that supplies them, and the small helpers at the top hide that
 * difference from the lookup and the two line makers.
 */
#include "bindings.h"

#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace VornApp {

using VornShared::L;

namespace {

// A row with a hint leaves its keys and note empty, because the hint gives both. In "\x1bu" the
// hex escape ends before the u, which is no hex digit, so the row takes Esc and u.
const Binding kBindings[] = {
    {"↑ ↓ or k j", "kj", "", "select a row (it stays on its agent when rows move)"},
    {"1 … 9", "123456789", "", "answer the selected row with that choice (held for the undo window)"},
    {"Esc or u", "\x1bu", "u", "take the newest held answer back (Esc too with a listing open)"},
    {"Enter", "", "", "send the selected row's held answer now, or open it"},
    {"n", "n", "n", "send every held answer now"},
    {"Tab, Shift-Tab", "", "", "the next or the previous tab"},
    {"f", "f", "", "show one kind of agent (and any that needs you), the next kind, or every kind"},
    {"i", "i", "i", "show or fold the agents idle for over an hour"},
    {"b", "b", "b", "the banner's action"},
    {"p", "p", "p", "practise on a made-up question"},
    {"P", "P", "panel", "the panel: every row by project, on the first question (again: the window)"},
    {"x", "x", "clear", "clear the selected row from view, once it is finished"},
    {"", "A", "allow", "", VornKit::AllowWords::allowHint},
    {"", "R", "reads", "", VornKit::AllowWords::readsHint},
    {"o", "o", "agent", "the selected agent's page (T its screen or conversation, Enter type into it, Esc back)"},
    {"y / n", "yn", "", "allow or refuse the iPhone that asks to pair, while one asks"},
    {":", ":", "", "type a command: every key is its own until Enter or Esc (Tab completes)"},
    {"?", "?", "", "this list of the keys and the commands"},
    {"q", "q", "q", "send what is held and quit"},
};

// The keys and what they do as the person reads them: the model words a
// hint in the person's language already.
std::string shownKeys(const Binding& binding) { return binding.hint ? binding.hint().key : L(binding.keys); }
std::string does(const Binding& binding) { return binding.hint ? binding.hint().does : L(binding.note); }

// The unsigned parameters matter: tolower is undefined for negative values, which the bytes of "↑"
// would be as signed chars.
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The names a row shows its keys by, in English and as the person reads
// them: "Tab, Shift-Tab" is "Tab" and "Shift-Tab".
bool showsName(std::string_view keys, std::string_view key) {
  for (std::size_t at = 0; at < keys.size();) {
    auto end = keys.find_first_of(" ,", at);
    if (end == std::string::npos) end = keys.size();
    const auto name = std::string_view(keys).substr(at, end - at);
    // Drops the empty piece between a comma and its space, the word "or", and one-byte pieces such
    // as "k" or "/". An arrow passes, being three bytes in UTF-8.
    if (end > at + 1 && name != "or" && sameName(name, key)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::span<const Binding> bindings() { return kBindings; }

// The first matching row wins. "p" and "P" find different rows by their codes, while "esc" finds
// "Esc or u" by name. An empty key matches nothing.
const Binding* bindingOf(std::string_view key) {
  auto found = std::ranges::find_if(kBindings, [&](const Binding& binding) {
    if (key.size() == 1) return binding.codes.find(key.front()) != std::string_view::npos;
    return showsName(binding.keys, key) || showsName(shownKeys(binding), key);
  });
  return found == std::end(kBindings) ? nullptr : &*found;
}

std::vector<std::pair<std::string, std::string>> keysListed() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& binding : kBindings)
    out.emplace_back(binding.hint ? binding.hint().key : std::string(binding.keys),
                     binding.hint ? binding.hint().does : std::string(binding.note));
  return out;
}

// Pads to fifteen columns, so "Tab, Shift-Tab" with its fourteen still keeps one space before the
// words. Longer keys are not cut.
std::string keyLine(const Binding& binding) { return fmt::format("{:<15}{}", shownKeys(binding), does(binding)); }

std::string keyHelp(const Binding& binding) {
  if (binding.command.empty()) return fmt::format("{}: {}", shownKeys(binding), does(binding));
  return fmt::format("{}: {} (:{})", shownKeys(binding), does(binding), binding.command);
}

}  // namespace VornApp
