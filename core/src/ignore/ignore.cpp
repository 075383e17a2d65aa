/*
 * Decides whether a path is ignored. parse() turns an ignore file into patterns, and Stack keeps
 * one set per folder, which has to be added outermost first because ignored() searches from the
 * last set back. A tree walk calls leave_to() when it moves on, dropping folders it has left. Each
 * pattern is tried by glob_match(), which turns the glob into tokens and fills one row of answers
 * per token, from the last token to the first.
 */
#include "ignore/ignore.h"

#include <cstdint>

namespace ignore {

namespace {

enum class Op { literal, one, set, star, dirs, rest };

struct Token {
  Op op = Op::literal;
  char c = 0;
  std::string members;   // for a set: its characters, ranges expanded
  bool negated = false;  // for a set: "[!...]"; for rest: it may match nothing
};

// "[...]" from `i` (just after "["); false when it isn't closed, so the
// "[" is a plain character.
bool read_set(std::string_view glob, size_t& i, Token& token) {
  // Works on a copy of the index, so `i` is unmoved when the set turns out to be unclosed.
  size_t j = i;
  token.op = Op::set;
  if (j < glob.size() && (glob[j] == '!' || glob[j] == '^')) token.negated = true, ++j;
  bool first = true;
  // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
  while (j < glob.size() && (glob[j] != ']' || first)) {
    char lo = glob[j];
    if (lo == '\\' && j + 1 < glob.size()) lo = glob[++j];
    // "a-c" adds a, b and c. A "-" just before the closing "]" is a plain member, and a reversed
    // range adds nothing.
    if (j + 2 < glob.size() && glob[j + 1] == '-' && glob[j + 2] != ']') {
      char hi = glob[j + 2];
      // The counter is an int so that a range ending at byte 255 still ends.
      for (int c = static_cast<unsigned char>(lo); c <= static_cast<unsigned char>(hi); ++c)
        token.members += static_cast<char>(c);
      j += 3;
    } else {
      token.members += lo;
      ++j;
    }
    first = false;
  }
  if (j >= glob.size()) return false;
  i = j + 1;
  return true;
}

std::vector<Token> tokens(std::string_view glob) {
  std::vector<Token> out;
  for (size_t i = 0; i < glob.size();) {
    char c = glob[i];
    bool segment_start = i == 0 || glob[i - 1] == '/';
    if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*' && segment_start &&
        (i + 2 == glob.size() || glob[i + 2] == '/')) {
      if (i + 2 == glob.size()) {
        // "x/**": everything inside x; "**" alone: everything.
        out.push_back({.op = Op::rest, .negated = i == 0});
        i += 2;
      } else {
        out.push_back({.op = Op::dirs});  // "**/": zero or more folders
        i += 3;
      }
      continue;
    }
    if (c == '*') {
      while (i < glob.size() && glob[i] == '*') ++i;
      out.push_back({.op = Op::star});
      continue;
    }
    if (c == '?') {
      out.push_back({.op = Op::one});
      ++i;
      continue;
    }
    if (c == '[') {
      Token set;
      size_t j = i + 1;
      if (read_set(glob, j, set)) {
        out.push_back(std::move(set));
        i = j;
        continue;
      }
    }
    // An escaped character is taken literally; a lone backslash at the end stands for itself.
    if (c == '\\' && i + 1 < glob.size()) c = glob[++i];
    out.push_back({.op = Op::literal, .c = c});
    ++i;
  }
  return out;
}

bool in_set(const Token& t, char c) { return (t.members.find(c) != std::string::npos) != t.negated; }

}  // namespace

bool glob_match(std::string_view glob, std::string_view path) {
  auto toks = tokens(glob);
  size_t n = path.size();
  // next[j]: the tokens after the current one match path[j..].
  std::vector<uint8_t> next(n + 1, 0), cur(n + 1, 0);
  // With no tokens left, only the empty remainder matches.
  next[n] = 1;
  for (size_t k = toks.size(); k-- > 0;) {
    const Token& t = toks[k];
    bool later = false;  // dirs: some folder boundary after j is followed by a match
    // Runs from the end of the path because `star` and `rest` read cur[j + 1], which has to be
    // filled in this same row already.
    for (size_t j = n + 1; j-- > 0;) {
      bool here = j < n;
      switch (t.op) {
        case Op::literal:
          cur[j] = here && path[j] == t.c && next[j + 1];
          break;
        case Op::one:
          cur[j] = here && path[j] != '/' && next[j + 1];
          break;
        case Op::set:
          cur[j] = here && path[j] != '/' && in_set(t, path[j]) && next[j + 1];
          break;
        case Op::star:
          // Either the star matches nothing, or it takes one character and goes on. For "*.o" on
          // "a.o", position 1 holds through next[1], and position 0 then holds through cur[1].
          cur[j] = next[j] || (here && path[j] != '/' && cur[j + 1]);
          break;
        case Op::dirs:
          if (here && path[j] == '/' && next[j + 1]) later = true;
          cur[j] = next[j] || later;
          break;
        case Op::rest:
          cur[j] = (t.negated && next[j]) || (here && (next[j + 1] || cur[j + 1]));
          break;
      }
    }
    // The finished row becomes the next token's input. The old one needs no clearing, as each
    // position is written again.
    std::swap(cur, next);
  }
  return next[0];
}

std::vector<Pattern> parse(std::string_view text) {
  std::vector<Pattern> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Trailing spaces go, unless the last one is escaped.
    while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    Pattern p;
    if (line.front() == '!') p.negated = true, line.remove_prefix(1);
    if (!line.empty() && line.back() == '/') p.dir_only = true, line.remove_suffix(1);
    if (line.empty()) continue;
    // Tested after the trailing "/" is gone but before the leading one is: "build/" isn't
    // anchored, while "/build" is.
    p.anchored = line.find('/') != std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    p.glob = std::string(line);
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

// `path` relative to `base`; false when it isn't below it.
bool below(std::string_view base, std::string_view path, std::string_view& rest) {
  if (base.empty()) {
    rest = path;
    return true;
  }
  // The "/" check keeps "srcs/a" from counting as below "src". A folder isn't below itself.
  if (path.size() <= base.size() || !path.starts_with(base) || path[base.size()] != '/') return false;
  rest = path.substr(base.size() + 1);
  return true;
}

}  // namespace

void Stack::add(std::string base, std::vector<Pattern> patterns) {
  if (!patterns.empty()) sets_.push_back({std::move(base), std::move(patterns)});
}

// With sets for "", "src" and "src/gen", the path "src/a.c" drops only "src/gen". The root's set
// fits every path and stays.
void Stack::leave_to(std::string_view path) {
  std::string_view rest;
  while (!sets_.empty() && !below(sets_.back().base, path, rest)) sets_.pop_back();
}

// Judges the path itself, not its parents: "build/" ignores the folder "build" but gives false for
// the file "build/a.o".
bool Stack::ignored(std::string_view path, bool dir) const {
  for (auto set = sets_.rbegin(); set != sets_.rend(); ++set) {
    std::string_view rel;
    if (!below(set->base, path, rel)) continue;
    auto slash = rel.rfind('/');
    auto name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
    for (auto p = set->patterns.rbegin(); p != set->patterns.rend(); ++p) {
      if (p->dir_only && !dir) continue;
      // Searching backwards, the first hit is the last matching rule, so it decides at once, and a
      // negated one re-includes the path.
      if (glob_match(p->glob, p->anchored ? rel : name)) return !p->negated;
    }
  }
  return false;
}

}  // namespace ignore
