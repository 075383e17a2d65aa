/*
 * Splits a text at its line feeds and hands the lines in order to a Reader, which picks the kind
 * of block from how each line begins. Paragraph lines wait in a buffer until a blank line, a block
 * of another kind or the end closes them; code lines wait for the next fence or the end. That
 * keeps the blocks in the order of the text. end() has to be the last call, as it closes what is
 * still open and moves the blocks out.
 */
#include "vornkit/views/markdown_block.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

namespace VornKit {
namespace {

// The code point at `at` and the offset after it; U+FFFD for a bad byte.
std::pair<UChar32, std::size_t> codePointAt(std::string_view text, std::size_t at) {
  UChar32 c = 0;
  auto i = static_cast<int32_t>(at);
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return {c < 0 ? 0xFFFD : c, static_cast<std::size_t>(i)};
}

bool isSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isNumeric(UChar32 c) {
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Without the spaces and tabs at either end; line breaks stay.
std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [c, next] = codePointAt(text, start);
    if (!isSpace(c)) break;
    start = next;
  }
  std::size_t end = start;
  // Walks forward over the rest and keeps the offset after the last character that isn't a space:
  // "  a b " has start 2 and end 5, which leaves "a b".
  for (std::size_t at = start; at < text.size();) {
    auto [c, next] = codePointAt(text, at);
    if (!isSpace(c)) end = next;
    at = next;
  }
  return text.substr(start, end - start);
}

bool allNumeric(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, next] = codePointAt(text, at);
    if (!isNumeric(c)) return false;
    at = next;
  }
  return true;
}

// Two leading spaces make one level and an odd one is dropped: four give 2, three give 1. A tab
// ends the count.
int depthOf(std::string_view line) {
  auto spaces = line.find_first_not_of(' ');
  return static_cast<int>((spaces == std::string_view::npos ? line.size() : spaces) / 2);
}

class Reader {
 public:
  void line(std::string_view raw) {
    auto t = trimmed(raw);
    // Tested before the open code block, or a fence could never close it. Whatever follows the
    // backticks is dropped.
    if (t.starts_with("```")) {
      fence();
    } else if (code_) {
      // The raw line, so that indentation and blank lines inside code survive.
      code_->push_back(std::string(raw));
    } else if (t.empty()) {
      flush();
    } else if (t.starts_with('#')) {
      flush();
      // A line of nothing but "#" finds no other character; the min turns that into the line's
      // length, so the heading is empty and substr doesn't throw.
      auto rest = t.substr(std::min(t.find_first_not_of('#'), t.size()));
      out_.push_back({MarkdownBlock::heading{std::string(trimmed(rest))}});
    } else if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) {
      flush();
      out_.push_back({MarkdownBlock::item{"\u2022", std::string(t.substr(2)), depthOf(raw)}});
    } else if (auto dot = t.find('.');
               dot != std::string_view::npos && allNumeric(t.substr(0, dot)) && t.substr(dot + 1).starts_with(' ')) {
      flush();
      // "12. Build" gives the marker "12." and the text "Build"; "3.5 times" has no space after
      // its dot and stays in a paragraph.
      out_.push_back({MarkdownBlock::item{std::string(t.substr(0, dot + 1)), std::string(trimmed(t.substr(dot + 1))),
                                          depthOf(raw)}});
    } else {
      paragraph_.push_back(std::string(t));
    }
  }

  std::vector<MarkdownBlock> end() {
    // A fence that was never closed still gives its code.
    if (code_) out_.push_back({MarkdownBlock::code{joined(*code_, "\n")}});
    flush();
    return std::move(out_);
  }

 private:
  static std::string joined(const std::vector<std::string>& lines, std::string_view between) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) text += between;
      text += lines[i];
    }
    return text;
  }

  void fence() {
    if (!code_) {
      flush();
      code_.emplace();
      return;
    }
    out_.push_back({MarkdownBlock::code{joined(*code_, "\n")}});
    code_.reset();
  }

  // Called before a block of another kind is pushed, or the waiting paragraph would land after it.
  void flush() {
    if (paragraph_.empty()) return;
    out_.push_back({MarkdownBlock::paragraph{joined(paragraph_, " ")}});
    paragraph_.clear();
  }

  std::vector<MarkdownBlock> out_;
  std::vector<std::string> paragraph_;
  // Holding a value, even an empty list, means a fence is open.
  std::optional<std::vector<std::string>> code_;
};

}  // namespace

std::vector<MarkdownBlock> MarkdownBlock::blocks(std::string_view text) {
  Reader reader;
  std::size_t start = 0;
  while (true) {
    auto feed = text.find('\n', start);
    reader.line(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return reader.end();
}

}  // namespace VornKit
