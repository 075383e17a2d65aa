// Agents' light Markdown cut into the blocks a view draws one below the
// other: paragraphs, list items, fenced code and headings. Inline marks stay
// in the texts. Pure; each line is looked at once.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct MarkdownBlock {
  struct paragraph {
    std::string text;
    bool operator==(const paragraph&) const = default;
  };
  struct item {
    std::string marker;  // "•", or the number with its dot: "12."
    std::string text;
    int depth = 0;
    bool operator==(const item&) const = default;
  };
  struct code {
    std::string text;
    bool operator==(const code&) const = default;
  };
  struct heading {
    std::string text;
    bool operator==(const heading&) const = default;
  };
  std::variant<paragraph, item, code, heading> value;

  static std::vector<MarkdownBlock> blocks(std::string_view text);
  bool operator==(const MarkdownBlock&) const = default;
};

}  // namespace VornKit
