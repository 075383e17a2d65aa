/*
 * Cuts a command line into words and operators and collects the texts of nested commands beside
 * them. The lexer walks the text once with a shared index: step() looks at the character there and
 * the helper it picks moves the index past what it read. A word grows over several steps until a
 * blank, a line feed or an operator ends it. Here-documents are noted when their operator is met,
 * and their bodies are skipped at the next line feed. Nested texts are handed back as plain text,
 * not lexed here.
 */
#include "risk/rules/lex.h"

#include <algorithm>

#include "risk/rules/words.h"

namespace risk::rules {
namespace {

bool is_operator_char(char c) {
  return c == '&' || c == '(' || c == ')' || c == ';' || c == '<' || c == '>' || c == '|';
}

bool all_digits(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A here-document waiting for its body at the next line feed.
struct Pending {
  // Kept without quotes and backslashes, since the closing line carries the bare word.
  std::string delimiter;
  bool expands;  // an unquoted delimiter: the shell runs the body's substitutions
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Lexed run() {
    while (i_ < text_.size()) step();
    // The text may end in the middle of a word, with no blank to push it.
    push_word();
    return std::move(out_);
  }

 private:
  void step() {
    char c = text_[i_];
    if (c == ' ' || c == '\t') {
      push_word();
      ++i_;
    } else if (c == '\n') {
      push_word();
      ++i_;
      // The index is already past the line feed, so wrapped() judges the next line. With a
      // here-document waiting, that line is its body and not a command, so it must go through
      // skip_bodies() even if it starts with "|".
      if (pending_.empty() && wrapped()) return;
      push_op(Op::Newline);
      skip_bodies();
    } else if (c == '#' && !started_) {
      std::size_t nl = text_.find('\n', i_);
      i_ = nl == std::string_view::npos ? text_.size() : nl;
    } else if (c == '\'') {
      single_quoted();
    } else if (c == '"') {
      double_quoted();
    } else if (c == '\\') {
      escaped();
    } else if ((c == '$' || c == '<' || c == '>') && next_is(1, '(')) {
      dollar_paren(i_ + 2);
    } else if (c == '`') {
      backtick(i_ + 1);
    } else if (is_operator_char(c)) {
      end_word_before_operator(c);
      read_operator();
    } else {
      append(c);
      ++i_;
    }
  }

  // A line that starts with "|", "&&" or ";" can't start a command: the
  // agent's screen wrapped a long one there, so it goes on.
  bool wrapped() const {
    std::size_t j = i_;
    while (j < text_.size() && (text_[j] == ' ' || text_[j] == '\t')) ++j;
    const std::string_view rest = text_.substr(j);
    return rest.starts_with('|') || rest.starts_with("&&") || rest.starts_with(';');
  }

  // The bounds check lets callers look past the last character.
  bool next_is(std::size_t ahead, char c) const { return i_ + ahead < text_.size() && text_[i_ + ahead] == c; }
  bool starts(std::string_view s) const { return text_.substr(i_).starts_with(s); }

  void append(char c) {
    word_ += c;
    started_ = true;
  }

  void push_word() {
    // The flag, not the word's length, tells whether a word is open: '' opens one that is empty
    // but is still an argument.
    if (!started_) return;
    out_.toks.push_back({std::nullopt, std::move(word_)});
    // A moved-from string has no guaranteed content, so it is cleared before the next word.
    word_.clear();
    started_ = false;
  }

  void push_op(Op op) { out_.toks.push_back({op, {}}); }

  void substitute(std::string_view inner) {
    out_.subs.emplace_back(inner);
    // The "$" in the marker also makes resolve() give up on the word, so "$(pwd)/x" is reported as
    // a path that can't be worked out.
    word_ += kSubMarker;
    started_ = true;
  }

  // Nothing is special between single quotes, so the next quote closes them. An unclosed quote
  // takes the rest of the text.
  void single_quoted() {
    std::size_t close = text_.find('\'', i_ + 1);
    std::size_t stop = close == std::string_view::npos ? text_.size() : close;
    word_.append(text_.substr(i_ + 1, stop - i_ - 1));
    started_ = true;
    i_ = close == std::string_view::npos ? text_.size() : close + 1;
  }

  // Blanks and operators are plain text here, but substitutions still run and are recorded. A
  // backslash keeps the next character as it is, so an escaped quote doesn't close the string and
  // "\$(" starts no substitution.
  void double_quoted() {
    started_ = true;
    ++i_;
    while (i_ < text_.size() && text_[i_] != '"') {
      char c = text_[i_];
      if (c == '\\') {
        if (i_ + 1 < text_.size()) {
          word_ += text_[i_ + 1];
          i_ += 2;
        } else {
          word_ += c;
          ++i_;
        }
      } else if (c == '$' && next_is(1, '(')) {
        dollar_paren(i_ + 2);
      } else if (c == '`') {
        backtick(i_ + 1);
      } else {
        word_ += c;
        ++i_;
      }
    }
    if (i_ < text_.size()) ++i_;  // the closing quote
  }

  void escaped() {
    // A backslash before a line feed joins the lines: both characters vanish and an open word goes
    // on.
    if (next_is(1, '\n')) {
      i_ += 2;
    } else if (i_ + 1 < text_.size()) {
      // Appended unread, so an escaped blank or ";" becomes part of the word.
      append(text_[i_ + 1]);
      i_ += 2;
    } else {
      ++i_;
    }
  }

  void dollar_paren(std::size_t start) {
    // The scan starts after the opening "(". For "$((1+2))" the inner text is "(1+2)", because the
    // inner pair is counted too.
    Balanced b = balanced(text_, start);
    substitute(b.inner);
    i_ = b.end;
  }

  void backtick(std::size_t start) {
    std::size_t close = text_.find('`', start);
    std::size_t stop = close == std::string_view::npos ? text_.size() : close;
    substitute(text_.substr(start, stop - start));
    i_ = close == std::string_view::npos ? text_.size() : close + 1;
  }

  // A number right before "<" or ">" names a stream, not an argument.
  void end_word_before_operator(char c) {
    if (!started_) return;
    // "echo 2>log" drops the 2, while "echo a2>log" keeps a2 as an argument.
    if ((c == '<' || c == '>') && all_digits(word_)) {
      word_.clear();
      started_ = false;
      return;
    }
    push_word();
  }

  void read_operator() {
    // Longer operators are tried before their own beginnings: "&>>" before "&>", and "<<<" before
    // "<<". In another order the rest would be read as a second operator.
    if (starts("&&")) return op(Op::AndIf, 2);
    if (starts("||")) return op(Op::OrIf, 2);
    if (starts("&>>")) return op(Op::RedirectOut, 3);
    if (starts("&>")) return op(Op::RedirectOut, 2);
    if (starts(">&") || starts("<&")) return duplicate();
    if (starts(">>") || starts(">|")) return op(Op::RedirectOut, 2);
    if (starts("<<<")) return op(Op::RedirectIn, 3);
    if (starts("<<")) return here_document();
    switch (text_[i_]) {
      case '&':
        return op(Op::Background, 1);
      case ';':
        return op(Op::Semi, 1);
      case '<':
        return op(Op::RedirectIn, 1);
      case '>':
        return op(Op::RedirectOut, 1);
      case '|':
        return op(Op::Pipe, 1);
      default:
        return op(Op::Paren, 1);
    }
  }

  void op(Op kind, std::size_t length) {
    push_op(kind);
    i_ += length;
  }

  // ">&2", "2>&1", "<&-". A ">&" that names no stream sends both streams to
  // the file that follows, like "&>", so it is read as a write.
  void duplicate() {
    bool out = text_[i_] == '>';
    i_ += 2;
    std::size_t from = i_;
    while (i_ < text_.size() && ((text_[i_] >= '0' && text_[i_] <= '9') || text_[i_] == '-')) ++i_;
    // In "2>&1" the 1 was consumed above, so it can't turn up as an argument. In ">&log" nothing
    // was consumed, so the write operator is pushed and log follows as its target.
    push_op(out && i_ == from ? Op::RedirectOut : Op::DupFd);
  }

  // Pushes no token, so the delimiter never looks like an argument. The rest of the line is still
  // lexed before the body is skipped.
  void here_document() {
    i_ += 2;
    if (i_ < text_.size() && text_[i_] == '-') ++i_;
    while (i_ < text_.size() && text_[i_] == ' ') ++i_;
    std::size_t from = i_;
    while (i_ < text_.size() && !ends_delimiter(text_[i_])) ++i_;
    std::string_view raw = text_.substr(from, i_ - from);
    Pending here{{}, true};
    for (char c : raw) {
      if (c == '"' || c == '\'' || c == '\\') {
        // One quoted character is enough: <<'EOF' and <<\EOF both wait for a line EOF and leave
        // the body unexpanded.
        here.expands = false;
      } else {
        here.delimiter += c;
      }
    }
    pending_.push_back(std::move(here));
  }

  // A delimiter ends where a shell word would: "cat <<EOF>out" still writes.
  static bool ends_delimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '&' || c == ')' ||
           c == ';' || c == '|' || c == '<' || c == '>';
  }

  void skip_bodies() {
    // Bodies follow each other in the order their operators stood on the line, so each starts
    // where the one before it ended.
    for (const Pending& here : pending_) {
      std::size_t body = i_;
      // Holds when no closing line is found: the body then runs to the end of the text.
      std::size_t body_end = text_.size();
      while (i_ < text_.size()) {
        std::size_t nl = text_.find('\n', i_);
        std::size_t line_end = nl == std::string_view::npos ? text_.size() : nl;
        std::string_view line = text_.substr(i_, line_end - i_);
        std::size_t line_start = i_;
        i_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        // Trimming lets an indented closing line match, as "<<-" allows with tabs.
        if (trimmed(line) == here.delimiter) {
          body_end = line_start;
          break;
        }
      }
      if (here.expands) body_substitutions(text_.substr(body, body_end - body));
    }
    pending_.clear();
  }

  // The shell runs $(…) and `…` inside an unquoted here-document.
  void body_substitutions(std::string_view body) {
    std::size_t j = 0;
    while (j < body.size()) {
      char c = body[j];
      if (c == '\\') {
        // Skips the escaped character as well, so "\`" opens nothing. The step may pass the end,
        // which the loop's condition catches.
        j += 2;
      } else if (c == '$' && j + 1 < body.size() && body[j + 1] == '(') {
        Balanced b = balanced(body, j + 2);
        out_.subs.emplace_back(b.inner);
        j = b.end;
      } else if (c == '`') {
        std::size_t close = body.find('`', j + 1);
        std::size_t stop = close == std::string_view::npos ? body.size() : close;
        out_.subs.emplace_back(body.substr(j + 1, stop - j - 1));
        j = stop + 1;
      } else {
        ++j;
      }
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::string word_;
  bool started_ = false;
  Lexed out_;
  std::vector<Pending> pending_;
};

}  // namespace

Lexed lex(std::string_view text) { return Lexer(text).run(); }

// The runs are views into the tokens, which must outlive them. Operators next to each other or at
// either end give no empty run: "; a ;" yields just a.
std::vector<std::span<const Tok>> split(std::span<const Tok> toks, std::initializer_list<Op> at) {
  std::vector<std::span<const Tok>> runs;
  std::size_t from = 0;
  auto cut = [&](std::size_t to) {
    if (to > from) runs.push_back(toks.subspan(from, to - from));
  };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Tok& t = toks[i];
    if (t.op && std::find(at.begin(), at.end(), *t.op) != at.end()) {
      cut(i);
      from = i + 1;
    }
  }
  cut(toks.size());
  return runs;
}

// Parentheses inside quotes don't count. From the start of "a (b) c) d" the inner text is "a (b)
// c" and the end is 8. Without a closing ")" the inner text is all that remains.
Balanced balanced(std::string_view text, std::size_t start) {
  int depth = 1;
  char quote = 0;
  for (std::size_t j = start; j < text.size(); ++j) {
    char c = text[j];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return {text.substr(start, j - start), j + 1};
    }
  }
  return {text.substr(start), text.size()};
}

std::vector<std::string_view> stage_words(std::span<const Tok> stage) {
  std::vector<std::string_view> words;
  bool target = false;
  for (const Tok& t : stage) {
    if (t.is_word() && !target) words.push_back(t.word);
    // A redirection hides just the one word after it: "cat a > b c" gives cat, a and c. DupFd
    // needs no such care, as its number never became a word.
    target = t.is(Op::RedirectOut) || t.is(Op::RedirectIn);
  }
  return words;
}

}  // namespace risk::rules
