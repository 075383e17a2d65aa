/*
 * Turns a key name into a character or a libvterm key, with its modifiers. parse_key takes
 * modifiers off the front, then tries the rest as one character, as "space" and as a named key.
 * The character comes first, before lower-casing, so "A" and "a" stay apart while "Enter" and
 * "enter" are the same.
 */
#include "keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace panex {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char matters: tolower is undefined for negative values, which bytes of UTF-8 can
  // be as plain char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<VTermKey> named_key(const std::string& name) {
  static const std::map<std::string, VTermKey> keys = {
      {"enter", VTERM_KEY_ENTER},   {"return", VTERM_KEY_ENTER},      {"tab", VTERM_KEY_TAB},
      {"escape", VTERM_KEY_ESCAPE}, {"esc", VTERM_KEY_ESCAPE},        {"backspace", VTERM_KEY_BACKSPACE},
      {"up", VTERM_KEY_UP},         {"down", VTERM_KEY_DOWN},         {"left", VTERM_KEY_LEFT},
      {"right", VTERM_KEY_RIGHT},   {"insert", VTERM_KEY_INS},        {"delete", VTERM_KEY_DEL},
      {"del", VTERM_KEY_DEL},       {"home", VTERM_KEY_HOME},         {"end", VTERM_KEY_END},
      {"pageup", VTERM_KEY_PAGEUP}, {"pagedown", VTERM_KEY_PAGEDOWN},
  };
  if (auto it = keys.find(name); it != keys.end()) return it->second;
  // f1 to f12 need two or three characters; "f13" gives n = 13 and is no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
  }
  return std::nullopt;
}

// The code point of `text` when it is exactly one UTF-8 character.
std::optional<uint32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto b = static_cast<unsigned char>(text[0]);
  // The first byte's high bits give the length, and 0 marks a byte that can't start a character.
  // For C3 A9 the length is 2; the first byte leaves 3, and (3 << 6) | 0x29 is 0xE9, "é".
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || text.size() != len) return std::nullopt;
  uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < len; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Control characters are refused in raw form; a tab has to be written "tab".
  if (cp < 0x20 || cp == 0x7F) return std::nullopt;
  return cp;
}

}  // namespace

std::expected<KeyPress, Error> parse_key(std::string_view name) {
  auto refuse = [&] {
    return std::unexpected(Error{"invalid_key", fmt::format("\"{}\" isn't a key panex knows.", name)});
  };
  KeyPress press;
  std::string_view rest = name;
  // Split off modifiers; a lone "+" or a name ending in "+" is the character itself.
  while (rest.size() > 1) {
    size_t plus = rest.find('+');
    // "ctrl++" splits at the first plus and leaves "+" as the key. "ctrl+" isn't split and is
    // refused further down, as no key has that name.
    if (plus == std::string_view::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string mod = lower(rest.substr(0, plus));
    if (mod == "ctrl" || mod == "control")
      press.mod = VTermModifier(press.mod | VTERM_MOD_CTRL);
    else if (mod == "alt" || mod == "meta" || mod == "option")
      press.mod = VTermModifier(press.mod | VTERM_MOD_ALT);
    else if (mod == "shift")
      press.mod = VTermModifier(press.mod | VTERM_MOD_SHIFT);
    else
      return refuse();
    rest = rest.substr(plus + 1);
  }
  if (auto ch = single_char(rest)) {
    press.is_char = true;
    // Control combinations are written with lower-case letters on a terminal.
    press.ch = (press.mod & VTERM_MOD_CTRL) && *ch >= 'A' && *ch <= 'Z' ? *ch + 32 : *ch;
    return press;
  }
  std::string key = lower(rest);
  if (key == "space") {
    press.is_char = true;
    press.ch = ' ';
    return press;
  }
  if (auto k = named_key(key)) {
    press.key = *k;
    return press;
  }
  return refuse();
}

}  // namespace panex
