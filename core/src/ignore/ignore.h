// The ".gitignore" matcher: git's pattern syntax (negation, folder-only
// patterns, anchoring, "*", "?", "[...]", "**"), one rule set per ignore
// file, the deepest file's last matching rule deciding. Matching is linear
// in the pattern times the path, whatever the pattern: no backtracking.
// Plain values; no locks.
//
//   ignore::Stack rules;
//   rules.add("", ignore::parse(read(root / ".gitignore")));
//   rules.add("src", ignore::parse(read(root / "src/.gitignore")));
//   if (rules.ignored("src/gen/x.o", /*dir=*/false)) skip();
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ignore {

struct Pattern {
  std::string glob;       // without "!", the leading "/" and the trailing "/"
  bool negated = false;   // "!": a match re-includes
  bool dir_only = false;  // trailing "/": only folders match
  bool anchored = false;  // it holds a "/": matched against the whole relative path
};

// The patterns of one ignore file, in file order; blank and comment lines
// are dropped.
std::vector<Pattern> parse(std::string_view text);

// Whether `glob` matches all of `path` ("*" and "?" stop at "/").
bool glob_match(std::string_view glob, std::string_view path);

// The rule sets met on the way down from the root; each applies to the
// paths below its folder.
class Stack {
 public:
  // `base`: the folder of the ignore file relative to the root, "/"-joined,
  // "" for the root.
  void add(std::string base, std::vector<Pattern> patterns);
  // Drops the sets of folders that `path` doesn't lie in.
  void leave_to(std::string_view path);
  bool ignored(std::string_view path, bool dir) const;

 private:
  struct Set {
    std::string base;
    std::vector<Pattern> patterns;
  };
  std::vector<Set> sets_;
};

}  // namespace ignore
