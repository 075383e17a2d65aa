/*
 * Checks how text is cut into paragraphs, list items, headings and code blocks by comparing whole
 * block lists. Neighbouring plain lines join into one paragraph until a blank line or another kind
 * of block ends it. Inside a code fence nothing is interpreted until the closing fence or the end
 * of the text.
 */
#include "vornkit/views/markdown_block.h"

#include <gtest/gtest.h>

namespace {

using VornKit::MarkdownBlock;
using Blocks = std::vector<MarkdownBlock>;

MarkdownBlock p(const std::string& text) { return {MarkdownBlock::paragraph{text}}; }
MarkdownBlock item(const std::string& marker, const std::string& text, int depth = 0) {
  return {MarkdownBlock::item{marker, text, depth}};
}
MarkdownBlock code(const std::string& text) { return {MarkdownBlock::code{text}}; }
MarkdownBlock heading(const std::string& text) { return {MarkdownBlock::heading{text}}; }

TEST(MarkdownBlock, Table) {
  struct Case {
    const char* text;
    Blocks blocks;
  };
  // Depth is half the leading spaces, rounded down: three give 1, four give 2, and a tab gives 0.
  // A bullet needs a space after it and takes just that one, so a second stays in the text, while
  // a number needs a dot and a space. A heading drops its leading marks and needs no space.
  const Case cases[] = {
      {"", {}},
      {"\n  \n\t\n", {}},
      {"Hello\nworld", {p("Hello world")}},
      {"Hello\n\nworld", {p("Hello"), p("world")}},
      {"  Hello  \n world", {p("Hello world")}},
      {"# Title", {heading("Title")}},
      {"### Title ###", {heading("Title ###")}},
      {"#", {heading("")}},
      {"#tag", {heading("tag")}},
      {"- milk", {item("\u2022", "milk")}},
      {"* milk\n+ eggs", {item("\u2022", "milk"), item("\u2022", "eggs")}},
      {"  - milk", {item("\u2022", "milk", 1)}},
      {"   - milk", {item("\u2022", "milk", 1)}},
      {"    - milk", {item("\u2022", "milk", 2)}},
      {"\t- milk", {item("\u2022", "milk", 0)}},
      {"-  milk", {item("\u2022", " milk")}},
      {"-milk", {p("-milk")}},
      {"3. Buy milk", {item("3.", "Buy milk")}},
      {"12.   Buy  ", {item("12.", "Buy")}},
      {"\u0663. Arabic three", {item("\u0663.", "Arabic three")}},
      {"3.Buy", {p("3.Buy")}},
      {"3.", {p("3.")}},
      {"1.5 litres", {p("1.5 litres")}},
      {".5 litres", {p(".5 litres")}},
      {"a. b", {p("a. b")}},
      {"```swift\n  # not a heading\n\n- x\n```", {code("  # not a heading\n\n- x")}},
      {"```\n```", {code("")}},
      {"text\n```\nunclosed\n  more", {p("text"), code("unclosed\n  more")}},
      {"intro\n- item\nafter", {p("intro"), item("\u2022", "item"), p("after")}},
      {"intro\n# Head\nafter", {p("intro"), heading("Head"), p("after")}},
      {"one\r\n\r\ntwo", {p("one\r \r two")}},
      {"\u00a0 spaced\u2003", {p("spaced")}},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownBlock::blocks(c.text), c.blocks) << c.text;
}

TEST(MarkdownBlock, BadBytesDoNotStopTheReader) {
  auto blocks = MarkdownBlock::blocks(std::string("\xff\xfe\n- \xc3", 7));
  ASSERT_EQ(blocks.size(), 2u);
  // Bytes that aren't valid UTF-8 are kept as they came, and the line after them is still read as
  // a block of its own.
  EXPECT_EQ(blocks[0], p("\xff\xfe"));
}

}  // namespace
