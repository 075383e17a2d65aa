// Stack layout. A parent proposes a size (a missing side: as much as the
// child likes), the child answers with its size, the parent places it.
// Vertical stacks propose their width to each child and an open height;
// horizontal stacks share their width out, fixed children first, then texts
// (which wrap to what they are offered), then children that grow; spacers
// take what is left. Overlays propose their own size to every child.
// Frames follow the declarative framework's rule: a side that is fixed is
// taken as it is; otherwise the proposal, held within the frame's minimum
// and maximum where each is given (the child's own size where not).
//
//   Laid screen = layout(node, env, FixedMetrics(), {.width = 390});
//   screen.children[0].frame;  // where the first child went
#pragma once

#include "vornshared/views/node.h"
#include "vornshared/views/text_metrics.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared::views {

struct Proposal {
  std::optional<double> width, height;
};

// A node placed: its environment, the rectangle of each of its modifier
// levels, a text's lines, and its placed children and layers.
struct Laid {
  const Node* node = nullptr;
  Environment env;
  Rect frame;                // after every modifier
  std::vector<Rect> levels;  // [0] the content's own rectangle, [k] after the k-th modifier
  std::vector<Laid> children;
  std::vector<Laid> layers;  // per modifier: the placed background or overlay (node null otherwise)
  std::vector<std::string> lines;
  std::vector<double> lineWidths;
  std::shared_ptr<const Node> made;  // a reader's child, which `children[0]` points into
  Font font;                         // a text's or symbol's font, its size scaled by the text size
  double lineHeight = 0, ascent = 0;

  const Rect& content() const { return levels.front(); }
};

// The placed tree points into `root`, which must outlive it.
Laid layout(const Node& root, const Environment& env, const TextMetrics& metrics, Proposal proposal);

// A text's lines at `width` (none: only its own line breaks): words wrap
// at spaces, a word wider than the line breaks between characters; past
// `limit` lines the last one shown ends in "…". `middle` with a limit of
// one line: the text on one line, cut in its middle when too wide.
std::vector<std::string> wrapped(std::string_view text, std::optional<double> width, std::optional<int> limit,
                                 const Font& font, double size, const TextMetrics& metrics, bool middle = false);

// The environment a node and its descendants see under `parent`.
Environment environmentOf(const Node& node, const Environment& parent);

}  // namespace VornShared::views
