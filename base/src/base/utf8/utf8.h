// UTF-8 checks and the lossy conversion used wherever outside bytes
// (environment values, other programs' output) become text.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {

bool valid(std::string_view bytes);

// `bytes` with each maximal invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 bytes of one Unicode scalar value.
void append(std::string& out, char32_t c);

// At most `most` bytes of `text`, for a log line: a longer text is cut at
// a character's start and ends with "…" (counted in `most`).
std::string cut(std::string_view text, size_t most);

// `text` without the Unicode white space at both ends.
std::string_view trim(std::string_view text);

// What goes of an escape sequence: all of it (CSI, OSC and the other string
// commands up to their end, a CSI's parameters after U+009B), or only its
// control characters, the printable rest reading on as a screen shows it.
enum class Sequences { whole, controls_only };

// The bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069): in a text from outside they make what follows read
// in another order than it is.
bool is_bidi_control(char32_t c);

// `text` without control characters, for texts from outside that are
// shown: C1 controls (U+0080 to U+009F), DEL, every C0 control but line
// feed and tab, the bidirectional controls above, and the escape sequences
// as `sequences` says. A lead byte
// 0xC2 with no character after it goes too: it would make a C1 control
// with the byte after a removed one. What an agent draws must not reach
// the person's terminal as codes.
std::string without_controls(std::string_view text, Sequences sequences = Sequences::controls_only);

}  // namespace utf8
