// The command lexer of the risk rules: reads a command line the way a shell
// would, closely enough to find every program, redirection and nested
// command, without running or expanding anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace risk::rules {

enum class Op : std::uint8_t {
  AndIf,        // &&
  OrIf,         // ||
  Semi,         // ;
  Background,   // &
  Newline,      // a line feed outside quotes
  Pipe,         // |
  RedirectOut,  // > >> >| &> &>>
  RedirectIn,   // < <<<
  DupFd,        // >&N <&N
  Paren,        // ( )
};

// One token: a word (quotes removed) or an operator.
struct Tok {
  std::optional<Op> op;  // absent for a word
  std::string word;

  bool is_word() const { return !op; }
  bool is(Op kind) const { return op == kind; }
};

struct Lexed {
  std::vector<Tok> toks;
  // The texts of $(…), <(…), >(…) and `…`, in the order they were met.
  std::vector<std::string> subs;
};

// Stands in a word for every substitution it held, so that a word built from
// one never looks like a plain path.
inline constexpr std::string_view kSubMarker = "$(\u2026)";

inline constexpr std::initializer_list<Op> kChainOps = {Op::AndIf, Op::OrIf, Op::Semi, Op::Background, Op::Newline};

Lexed lex(std::string_view text);

// The non-empty runs of tokens between operators of the given kinds.
std::vector<std::span<const Tok>> split(std::span<const Tok> toks, std::initializer_list<Op> at);

struct Balanced {
  std::string_view inner;
  std::size_t end;  // just after the matching ")", or the text's end
};

// The text up to the ")" that closes a "(" just before `start`.
Balanced balanced(std::string_view text, std::size_t start);

// A stage's words without operators and without redirection targets.
std::vector<std::string_view> stage_words(std::span<const Tok> stage);

}  // namespace risk::rules
