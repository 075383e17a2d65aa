/*
 * Turns JSON text into an nlohmann value by recursive descent, in one forward pass. parse() builds
 * a Reader, whose document() reads one value and then insists on the end of the text. value()
 * picks a method by the next byte, and arrays and objects call value() again one level deeper. The
 * methods share the cursor pos_: each reading method takes over at the first byte of its part and
 * leaves the cursor just past the last. An error throws Failed from whatever depth it occurs, and
 * parse() turns it into the returned error text.
 */
#include "base/json/read.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8/utf8.h"

namespace json {
namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 128;

struct Failed {
  std::string message;
};

// Keeps only a view, so the text must outlive the Reader. pos_ is never reset, so one Reader
// serves one document() call.
class Reader {
 public:
  Reader(std::string_view text, Duplicates duplicates) : s_(text), duplicates_(duplicates) {}

  nlohmann::json document() {
    nlohmann::json value = this->value(0);
    skip_space();
    if (pos_ < s_.size()) fail_here("trailing characters");
    return value;
  }

 private:
  // Errors about the byte at pos_ count it as read; errors at the end of
  // the text point just past the last byte.
  [[noreturn]] void fail_at(size_t consumed, std::string_view what) const {
    size_t line = 1, start = 0;
    for (size_t i = 0; i < consumed && i < s_.size(); ++i)
      if (s_[i] == '\n') ++line, start = i + 1;
    throw Failed{fmt::format("{} at line {} column {}", what, line, consumed - start)};
  }
  [[noreturn]] void fail_here(std::string_view what) const { fail_at(pos_ + 1, what); }
  [[noreturn]] void fail_eof(std::string_view what) const { fail_at(pos_, what); }

  bool at_end() const { return pos_ >= s_.size(); }
  // Has no bounds check: callers test at_end() first.
  char peek() const { return s_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++pos_;
  }

  nlohmann::json value(int depth) {
    skip_space();
    if (at_end()) fail_eof("EOF while parsing a value");
    switch (peek()) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        return string();
      case 't':
        return literal("true", true);
      case 'f':
        return literal("false", false);
      case 'n':
        return literal("null", nullptr);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
        fail_here("expected value");
    }
  }

  // Compares byte by byte so that the error points at the first wrong one: "trux" fails at column
  // 4. What follows the word is left to the caller, which refuses "truex" at the x.
  nlohmann::json literal(std::string_view word, nlohmann::json result) {
    for (char c : word) {
      if (at_end()) fail_eof("EOF while parsing a value");
      if (peek() != c) fail_here("expected ident");
      ++pos_;
    }
    return result;
  }

  void enter(int depth) {
    // The outermost container has depth 1, so 127 nested ones pass and the 128th fails at its
    // opening bracket.
    if (depth >= kMaxDepth) fail_here("recursion limit exceeded");
  }

  nlohmann::json array(int depth) {
    enter(depth);
    ++pos_;
    nlohmann::json out = nlohmann::json::array();
    skip_space();
    // The empty list is settled before the loop, because inside it a value must come first.
    if (!at_end() && peek() == ']') {
      ++pos_;
      return out;
    }
    for (;;) {
      out.push_back(value(depth));
      skip_space();
      if (at_end()) fail_eof("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        return out;
      }
      if (peek() != ',') fail_here("expected `,` or `]`");
      ++pos_;
      skip_space();
      // Looking past the comma gives "[1,]" its own message. If the text ends here instead,
      // value() reports that.
      if (!at_end() && peek() == ']') fail_here("trailing comma");
    }
  }

  nlohmann::json object(int depth) {
    enter(depth);
    ++pos_;
    nlohmann::json out = nlohmann::json::object();
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return out;
    }
    for (;;) {
      skip_space();
      if (at_end()) fail_eof("EOF while parsing an object");
      if (peek() != '"') fail_here("key must be a string");
      std::string key = string_body();
      if (duplicates_ == Duplicates::refuse && out.contains(key))
        fail_at(pos_, fmt::format("duplicate field `{}`", key));
      skip_space();
      if (at_end()) fail_eof("EOF while parsing an object");
      if (peek() != ':') fail_here("expected `:`");
      ++pos_;
      // Assigning, not inserting, lets a repeated key replace the earlier value under last_wins.
      out[std::move(key)] = value(depth);
      skip_space();
      if (at_end()) fail_eof("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        return out;
      }
      if (peek() != ',') fail_here("expected `,` or `}`");
      ++pos_;
      skip_space();
      if (!at_end() && peek() == '}') fail_here("trailing comma");
    }
  }

  nlohmann::json string() { return string_body(); }

  // Reads a string starting at its opening quote.
  std::string string_body() {
    ++pos_;
    std::string out;
    for (;;) {
      if (at_end()) fail_eof("EOF while parsing a string");
      // Unsigned on purpose: where char is signed, bytes from 0x80 up would be negative and be
      // taken for control characters.
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        ++pos_;
        escape(out);
      } else if (c < 0x20) {
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        multibyte(out);
      }
    }
  }

  // Copies one UTF-8 sequence, refusing bytes that don't form one.
  void multibyte(std::string& out) {
    unsigned char c = static_cast<unsigned char>(peek());
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0x80 to 0xBF can't start a sequence, 0xC0 and 0xC1 would only start overlong ones, and above
    // 0xF4 lies past U+10FFFF.
    if (c < 0xC2 || c > 0xF4) fail_here("invalid unicode code point");
    // Only the second byte has narrower limits: after 0xE0 and 0xF0 they shut out overlong forms,
    // after 0xED surrogates, after 0xF4 anything past U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    for (size_t k = 1; k < len; ++k) {
      if (pos_ + k >= s_.size()) fail_at(s_.size(), "EOF while parsing a string");
      unsigned char d = static_cast<unsigned char>(s_[pos_ + k]);
      // pos_ stays on the lead byte until the whole sequence is checked, so the position is worked
      // out from k.
      if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) fail_at(pos_ + k + 1, "invalid unicode code point");
    }
    out.append(s_.substr(pos_, len));
    pos_ += len;
  }

  void escape(std::string& out) {
    if (at_end()) fail_eof("EOF while parsing a string");
    char c = peek();
    // The escape letter is stepped over before it is judged, so errors about it use fail_at(pos_),
    // not fail_here().
    ++pos_;
    switch (c) {
      case '"':
        out += '"';
        return;
      case '\\':
        out += '\\';
        return;
      case '/':
        out += '/';
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        fail_at(pos_, "invalid escape");
    }
    uint32_t code = hex4();
    // A low surrogate can't come first; it only counts after a high one.
    if (code >= 0xDC00 && code <= 0xDFFF) fail_at(pos_, "invalid unicode code point");
    if (code >= 0xD800 && code <= 0xDBFF) {
      for (char want : {'\\', 'u'}) {
        if (at_end()) fail_eof("EOF while parsing a string");
        if (peek() != want) fail_at(pos_, "lone leading surrogate in hex escape");
        ++pos_;
      }
      uint32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail_at(pos_, "invalid unicode code point");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    utf8::append(out, code);
  }

  uint32_t hex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) fail_eof("EOF while parsing a string");
      char c = peek();
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) fail_here("invalid escape");
      v = v * 16 + static_cast<uint32_t>(d);
      ++pos_;
    }
    return v;
  }

  bool digit_here() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  // Takes at least one digit, so "1." and "1e" are refused.
  void digits() {
    if (at_end()) fail_eof("EOF while parsing a value");
    if (!digit_here()) fail_here("invalid number");
    while (digit_here()) ++pos_;
  }

  nlohmann::json number() {
    size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) fail_eof("EOF while parsing a value");
    // A leading zero must stand alone: "0", "-0" and "0.5" pass, "01" doesn't.
    if (peek() == '0') {
      ++pos_;
      if (digit_here()) fail_here("invalid number");
    } else {
      digits();
    }
    // Goes by spelling, not by value: "1.0" and "1e2" become floating point.
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      digits();
    }
    std::string_view text = s_.substr(start, pos_ - start);
    if (integral) {
      // Without a sign the unsigned type is used, so whole numbers up to 18446744073709551615 stay
      // exact.
      if (negative) {
        int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc{}) return v;
      } else {
        uint64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        // The syntax is already checked, so only a value out of range fails here and falls through
        // to floating point.
        if (r.ec == std::errc{}) return v;
      }
    }
    // Integers too wide for 64 bits become floating point, as usual.
    std::string copy(text);
    errno = 0;
    // strtod needs a terminating zero, which a view doesn't promise; hence the copy.
    double d = std::strtod(copy.c_str(), nullptr);
    // "1e999" overflows to infinity and is refused; "1e-999" underflows to something finite and
    // passes.
    if (!std::isfinite(d)) fail_at(pos_, "number out of range");
    return d;
  }

  std::string_view s_;
  Duplicates duplicates_;
  size_t pos_ = 0;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse(std::string_view text, Duplicates duplicates) {
  try {
    // Only Failed is caught; other exceptions, such as running out of memory, go on to the caller.
    return Reader(text, duplicates).document();
  } catch (const Failed& f) {
    return std::unexpected(f.message);
  }
}

}  // namespace json
