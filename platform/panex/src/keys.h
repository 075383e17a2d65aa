// Key names as clients write them ("enter", "up", "ctrl+c", "1", "a"...)
// and the key presses they stand for.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <expected>
#include <string_view>

#include "error.h"

namespace panex {

struct KeyPress {
  bool is_char = false;  // a character (`ch`) rather than a named key (`key`)
  uint32_t ch = 0;
  VTermKey key = VTERM_KEY_NONE;
  VTermModifier mod = VTERM_MOD_NONE;
};

// A name is modifiers joined by "+" ("ctrl", "alt"/"meta", "shift") before a
// key: a named key, "space", or one character. Names are case-blind except
// for a single character.
std::expected<KeyPress, Error> parse_key(std::string_view name);

}  // namespace panex
