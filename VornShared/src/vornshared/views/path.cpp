/*
 * Turns path text into segments and scales them into a rectangle. readPath walks the text one code
 * point at a time, gathering tokens and numbers in a Reader, and emits a command's segment only
 * once the next letter or the end of the text shows that its numbers are complete.
 */
#include "vornshared/views/path.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <optional>
#include <string>

namespace VornShared::views {

namespace {

// A token as the C locale's decimal conversion reads it, whole or not at
// all: an optional sign, digits with at most one point.
std::optional<double> number(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::string_view digits = token;
  // from_chars takes no leading plus, so it is removed here; a second sign is refused, or "+-5"
  // would read as -5.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out-of-range values and partly read tokens are dropped: "1.2.3" stops at its second point.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

struct Reader {
  Path path;
  char32_t command = U'M';
  std::vector<double> numbers;
  std::string token;

  void endToken() {
    // An empty token yields no number, so runs of separators such as ", " do no harm.
    if (auto n = number(token)) numbers.push_back(*n);
    token.clear();
  }

  void carryOut() {
    const auto& n = numbers;
    if (command == U'M' && n.size() >= 2) path.push_back({PathSegment::Kind::move, {}, {}, {n[0], n[1]}});
    if (command == U'L' && n.size() >= 2) path.push_back({PathSegment::Kind::line, {}, {}, {n[0], n[1]}});
    if (command == U'C' && n.size() >= 6)
      path.push_back({PathSegment::Kind::cubic, {n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}});
    // Cleared even when nothing was drawn, so leftover numbers never reach the next command.
    numbers.clear();
  }
};

}  // namespace

Path readPath(std::string_view text) {
  Reader r;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isalpha(c)) {
      // The last number must be stored before the pending command is carried out, and both must
      // happen before `command` changes.
      r.endToken();
      r.carryOut();
      r.command = static_cast<char32_t>(c);
      if (c == U'Z') r.path.push_back({PathSegment::Kind::close, {}, {}, {}});
    } else if (c == U' ' || c == U',') {
      r.endToken();
    } else {
      // Ill-formed bytes and line breaks land here too and make their token unreadable as a
      // number.
      r.token.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  r.endToken();
  r.carryOut();
  return r.path;
}

Path fitted(const Path& path, double box, const Rect& rect) { return fitted(path, Size{box, box}, rect); }

Path fitted(const Path& path, Size box, const Rect& rect) {
  // The smaller ratio fits both sides, which must not be zero. A 20 by 10 box in a 100 by 100
  // rectangle at 0, 0 gets scale 5 and origin 0, 25.
  double scale = std::min(rect.width / box.width, rect.height / box.height);
  Point origin{rect.midX() - box.width * scale / 2, rect.midY() - box.height * scale / 2};
  auto place = [&](Point p) { return Point{origin.x + p.x * scale, origin.y + p.y * scale}; };
  Path out;
  out.reserve(path.size());
  for (const PathSegment& s : path) out.push_back({s.kind, place(s.c1), place(s.c2), place(s.to)});
  return out;
}

}  // namespace VornShared::views
