/*
 * Sizes a node tree and then places it, in two passes that share one set of rules. A proposal
 * travels inwards through a node's modifiers, from the last to the first, to its content, and
 * sizes travel back out. Placing hands each node a rectangle together with the proposal it was
 * measured with, so that text wraps the same way both times. Sizes and the children made by
 * readers are remembered by node address for the length of one layout, so the tree must stay put
 * while it runs. The result points at the nodes instead of copying them, so the tree must also
 * outlive it.
 */
#include "vornshared/views/layout.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace VornShared::views {

namespace {

const char* const ellipsis = "\u2026";

// Drops the last character (a whole UTF-8 sequence).
void dropLast(std::string& s) {
  // Continuation bytes have the form 10xxxxxx, so bytes are removed up to and including the first
  // that is not one. For "é" (C3 A9), A9 goes, then C3, and the loop stops.
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

// Empty pieces are kept: "a  b" split at a space gives "a", "" and "b", and an empty text gives
// one empty piece. Wrapping relies on this to preserve double spaces and blank lines. The pieces
// are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == at) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// `level` is the number of modifiers counted in, 0 being the bare content, and -1 stands for a
// side with no proposal. The environment is not part of the key, so within one layout a node has
// to be measured under the same environment each time.
struct Key {
  const Node* node;
  std::size_t level;
  double width, height;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    std::size_t h = std::hash<const void*>()(k.node);
    for (double d : {static_cast<double>(k.level), k.width, k.height}) h = h * 1000003 ^ std::hash<double>()(d);
    return h;
  }
};

std::optional<double> less(std::optional<double> side, double by) {
  if (!side) return std::nullopt;
  return std::max(0.0, *side - by);
}

// The minimum is applied after the maximum and so wins if they conflict. An offer of 300 with a
// maximum of 200 passes on 200, while no offer stays no offer even when bounds are set.
std::optional<double> childSide(std::optional<double> fixed, std::optional<double> min, std::optional<double> max,
                                std::optional<double> proposed) {
  if (fixed) return fixed;
  if (!proposed) return std::nullopt;
  double v = *proposed;
  if (max) v = std::min(v, *max);
  if (min) v = std::max(v, *min);
  return v;
}

double frameSide(std::optional<double> fixed, std::optional<double> min, std::optional<double> max,
                 std::optional<double> proposed, double child) {
  if (fixed) return *fixed;
  if (!min && !max) return child;
  // A missing bound falls back to the child's size. With a child of 40 and an offer of 300, a
  // maximum of 200 gives 200, whereas a minimum of 100 alone gives 100: the frame grows to its
  // minimum but not to the offer.
  double lower = min.value_or(child), upper = max.value_or(child);
  return std::max(lower, std::min(proposed.value_or(child), upper));
}

struct Placed {
  Size size;
  Proposal proposal;
};

class Layouter {
 public:
  explicit Layouter(const TextMetrics& metrics) : metrics_(metrics) {}

  // `env` must already be the node's own environment, which `measureChild` works out; `place`
  // takes the parent's instead.
  Size measure(const Node& n, const Environment& env, Proposal p, std::size_t level) {
    Key key{&n, level, p.width.value_or(-1), p.height.value_or(-1)};
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // This recurses and adds to the cache, which can rehash and invalidate `it`, so the result
    // goes in by a fresh `emplace`.
    Size s = measured(n, env, p, level);
    cache_.emplace(key, s);
    return s;
  }

  Laid place(const Node& n, const Environment& parent, Rect r, Proposal p) {
    Laid out;
    out.node = &n;
    out.env = environmentOf(n, parent);
    out.frame = r;
    // `levels[0]` will be the content's rectangle and the last entry the outermost, hence one more
    // than there are modifiers.
    out.levels.resize(n.modifiers.size() + 1);
    out.layers.resize(n.modifiers.size());
    placeLevel(n, out, r, p, n.modifiers.size());
    return out;
  }

 private:
  Size measured(const Node& n, const Environment& env, Proposal p, std::size_t level) {
    if (level == 0) return content(n, env, p);
    // Level k stands for `modifiers[k - 1]` around everything below it. With padding of 10 on each
    // side and an offer of 100, the inside is offered 80; if it takes 60, the result is 80.
    // Modifiers other than padding and frames leave the size alone.
    const Modifier& m = n.modifiers[level - 1];
    if (const auto* pad = std::get_if<Padding>(&m)) {
      Size s = measure(n, env, {less(p.width, pad->insets.width()), less(p.height, pad->insets.height())}, level - 1);
      return {s.width + pad->insets.width(), s.height + pad->insets.height()};
    }
    if (const auto* f = std::get_if<Frame>(&m)) {
      Size s = measure(n, env, frameProposal(*f, p), level - 1);
      return {frameSide(f->width, f->minWidth, f->maxWidth, p.width, s.width),
              frameSide(f->height, f->minHeight, f->maxHeight, p.height, s.height)};
    }
    return measure(n, env, p, level - 1);
  }

  static Proposal frameProposal(const Frame& f, Proposal p) {
    return {childSide(f.width, f.minWidth, f.maxWidth, p.width),
            childSide(f.height, f.minHeight, f.maxHeight, p.height)};
  }

  std::optional<int> limitOf(const Environment& env) {
    if (env.lineLimit.liftedAtAccessibilitySizes && env.accessibilitySize()) return std::nullopt;
    return env.lineLimit.lines;
  }

  std::vector<std::string> linesOf(const Node& n, const Environment& env, Proposal p) {
    return wrapped(n.text, p.width, limitOf(env), env.font, sizeOf(n, env, p), metrics_, env.lineLimit.cutsInTheMiddle);
  }

  // A text's font size: its own, or smaller, down to the limit's least
  // scale, while one line of it is wider than it is offered.
  double sizeOf(const Node& n, const Environment& env, Proposal p) {
    double size = env.fontSize();
    double least = env.lineLimit.leastScale;
    // A least scale of 1 or more means no shrinking, and without an offered width there is nothing
    // to fit.
    if (n.kind != Node::Kind::text || least >= 1 || !p.width) return size;
    double full = metrics_.width(n.text, env.font, size);
    if (full <= *p.width) return size;
    // A hair under the exact fit, so rounding never pushes the line past it.
    return size * std::max(least, *p.width / full * (1 - 1e-9));
  }

  static Size readerSize(const Node& n, Proposal p) {
    // An aspect of zero or less means none is set, and the reader takes all it is offered.
    if (n.aspect <= 0) return {p.width.value_or(0), p.height.value_or(0)};
    double a = n.aspect;
    if (p.width && p.height) {
      // The aspect is width over height, and the tighter side decides: an aspect of 2 offered 300
      // by 100 gives 200 by 100.
      double w = std::min(*p.width, *p.height * a);
      return {w, w / a};
    }
    if (p.width) return {*p.width, *p.width / a};
    if (p.height) return {*p.height * a, *p.height};
    return {};
  }

  // A reader's child, made once per layout from the environment it sees.
  const std::shared_ptr<const Node>& made(const Node& n, const Environment& env) {
    auto it = made_.find(&n);
    // `read` returns a new node on each call. Keeping the first one gives measuring and placing
    // the same child at the same address, without which the size cache would not match.
    if (it == made_.end()) it = made_.emplace(&n, std::make_shared<const Node>(n.read(env))).first;
    return it->second;
  }

  Size content(const Node& n, const Environment& env, Proposal p) {
    switch (n.kind) {
      case Node::Kind::text: {
        auto lines = linesOf(n, env, p);
        double width = 0;
        double size = sizeOf(n, env, p);
        for (const auto& line : lines) width = std::max(width, metrics_.width(line, env.font, size));
        double count = static_cast<double>(lines.size());
        return {width, count * metrics_.lineHeight(env.font, size) + std::max(0.0, count - 1) * env.lineSpacing};
      }
      case Node::Kind::reader:
        // Such a reader builds its child from its final size, which is known only on placing, so
        // here the proposal alone decides.
        if (n.readSized) return readerSize(n, p);
        return measureChild(*made(n, env), env, p);
      case Node::Kind::image:
        return {p.width.value_or(0), p.height.value_or(0)};
      case Node::Kind::symbol:
        return {env.fontSize(), env.fontSize()};
      case Node::Kind::shape:
        return {p.width.value_or(0), p.height.value_or(0)};
      case Node::Kind::spacer:
        // Stacks along an axis size their spacers themselves; a spacer measured any other way, as
        // in an overlay, takes no room.
        return {};
      case Node::Kind::stack: {
        auto placed = stack(n, env, p);
        Size total;
        for (const auto& c : placed) {
          if (n.axis == Axis::vertical) {
            total.width = std::max(total.width, c.size.width);
            total.height += c.size.height;
          } else if (n.axis == Axis::horizontal) {
            total.width += c.size.width;
            total.height = std::max(total.height, c.size.height);
          } else {
            total = {std::max(total.width, c.size.width), std::max(total.height, c.size.height)};
          }
        }
        // Spacing goes between children only, so three children with spacing 8 add 16. The empty
        // case is tested first because `size() - 1` is unsigned and would wrap round.
        double gaps =
            placed.empty() || n.axis == Axis::overlay ? 0 : n.spacing * static_cast<double>(placed.size() - 1);
        (n.axis == Axis::vertical ? total.height : total.width) += gaps;
        // Shares of the width summed back may pass it by a rounding error.
        if (n.axis == Axis::horizontal && p.width && total.width > *p.width && total.width - *p.width < 1e-9 * *p.width)
          total.width = *p.width;
        return total;
      }
    }
    return {};
  }

  // Each child's size and the proposal it was measured with.
  std::vector<Placed> stack(const Node& n, const Environment& env, Proposal p) {
    std::vector<Placed> out(n.children.size());
    std::size_t count = n.children.size();
    if (n.axis == Axis::overlay) {
      for (std::size_t i = 0; i < count; ++i) out[i] = {measureChild(n.children[i], env, p), p};
      return out;
    }
    bool vertical = n.axis == Axis::vertical;
    double gaps = count == 0 ? 0 : n.spacing * static_cast<double>(count - 1);
    std::vector<std::size_t> spacers;
    if (vertical) {
      double used = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (n.children[i].kind == Node::Kind::spacer) {
          spacers.push_back(i);
          continue;
        }
        // Children of a column are offered the full width but no height, so each takes its natural
        // height and only spacers absorb what is left.
        Proposal cp{p.width, std::nullopt};
        out[i] = {measureChild(n.children[i], env, cp), cp};
        used += out[i].size.height;
      }
      for (std::size_t i : spacers) used += n.children[i].spacing;
      // At height 200 with spacing 8, two texts of 20 and two spacers of at least 10 use 60 and
      // the gaps 24. The remaining 116 is halved, making each spacer 68. With no height offered,
      // spacers stay at their minimum.
      double left = p.height ? std::max(0.0, *p.height - used - gaps) : 0;
      for (std::size_t i : spacers)
        out[i] = {{0, n.children[i].spacing + left / static_cast<double>(spacers.size())}, {}};
      return out;
    }
    // Without a width there is nothing to share out, so each child takes its natural width and
    // each spacer its minimum.
    if (!p.width) {
      for (std::size_t i = 0; i < count; ++i) {
        Proposal cp{std::nullopt, p.height};
        const Node& child = n.children[i];
        out[i] = {child.kind == Node::Kind::spacer ? Size{child.spacing, 0} : measureChild(child, env, cp), cp};
      }
      return out;
    }
    // Fixed children first, then those that shrink, then those that grow,
    // each offered an equal share of what is left.
    struct Order {
      int rank;
      double ideal;
      std::size_t index;
    };
    std::vector<Order> order;
    for (std::size_t i = 0; i < count; ++i) {
      if (n.children[i].kind == Node::Kind::spacer) {
        spacers.push_back(i);
        continue;
      }
      double ideal = measureChild(n.children[i], env, {std::nullopt, p.height}).width;
      double wide = measureChild(n.children[i], env, {p.width, p.height}).width;
      // Comparing the natural width with the one taken when offered the whole row tells how a
      // child behaves: the same is fixed (0), narrower shrinks (1), wider grows (2). A long text
      // that wraps is 1, a frame with an infinite maximum is 2.
      order.push_back({wide == ideal ? 0 : wide < ideal ? 1 : 2, ideal, i});
    }
    // Within a rank the narrower child goes first, so the room it leaves unused reaches the wider
    // ones. The sort is stable, which keeps equal children in their order in the row.
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
      return std::tie(a.rank, a.ideal) < std::tie(b.rank, b.ideal);
    });
    double remaining = std::max(0.0, *p.width - gaps);
    // The minimum of each spacer is set aside before the children share the width, or they could
    // use it up.
    for (std::size_t i : spacers) remaining = std::max(0.0, remaining - n.children[i].spacing);
    std::size_t left = order.size();
    for (const Order& o : order) {
      // For a width of 300 without spacing, a fixed child of 40 and two that grow: the first is
      // offered 100 and takes 40, then the others are offered 260 / 2 = 130 and 130 / 1 = 130.
      Proposal cp{remaining / static_cast<double>(left), p.height};
      // Children are visited in sorted order but stored at their own index, because placing walks
      // them in the order of the row.
      out[o.index] = {measureChild(n.children[o.index], env, cp), cp};
      remaining = std::max(0.0, remaining - out[o.index].size.width);
      --left;
    }
    for (std::size_t i : spacers)
      out[i] = {{n.children[i].spacing + remaining / static_cast<double>(spacers.size()), 0}, {}};
    return out;
  }

  Size measureChild(const Node& child, const Environment& env, Proposal p) {
    return measure(child, environmentOf(child, env), p, child.modifiers.size());
  }

  // Follows the same steps as `measured`, level by level. A change to how a modifier alters the
  // proposal must be made in both, or the content is placed with another proposal than it was
  // sized for.
  void placeLevel(const Node& n, Laid& out, Rect r, Proposal p, std::size_t level) {
    out.levels[level] = r;
    if (level == 0) return placeContent(n, out, r, p);
    const Modifier& m = n.modifiers[level - 1];
    if (const auto* pad = std::get_if<Padding>(&m)) {
      const EdgeInsets& e = pad->insets;
      // Padding larger than the rectangle leaves an inside of zero size, never a negative one.
      Rect inner{r.x + e.leading, r.y + e.top, std::max(0.0, r.width - e.width()),
                 std::max(0.0, r.height - e.height())};
      return placeLevel(n, out, inner, {less(p.width, e.width()), less(p.height, e.height())}, level - 1);
    }
    if (const auto* f = std::get_if<Frame>(&m)) {
      Proposal cp = frameProposal(*f, p);
      // The inside keeps the size it asked for and is aligned within the frame's rectangle, not
      // stretched to fill it.
      Size s = measure(n, out.env, cp, level - 1);
      return placeLevel(n, out, aligned(s, r, f->alignment), cp, level - 1);
    }
    if (const auto* layer = std::get_if<Layer>(&m)) {
      // A layer is offered the size of what it decorates and aligned to it. It changes neither the
      // rectangle nor the proposal, which go on inwards as they were.
      Proposal lp{r.width, r.height};
      Size s = measureChild(*layer->node, out.env, lp);
      out.layers[level - 1] = place(*layer->node, out.env, aligned(s, r, layer->alignment), lp);
    }
    placeLevel(n, out, r, p, level - 1);
  }

  void placeContent(const Node& n, Laid& out, Rect r, Proposal p) {
    const Environment& env = out.env;
    if (n.kind == Node::Kind::text || n.kind == Node::Kind::symbol) {
      out.font = env.font;
      // The size may have been reduced to fit, so line height, ascent and widths below use it
      // instead of the environment's font size.
      out.font.size = sizeOf(n, env, p);
      out.lineHeight = metrics_.lineHeight(env.font, out.font.size);
      out.ascent = metrics_.ascent(env.font, out.font.size);
      if (n.kind == Node::Kind::text) {
        out.lines = linesOf(n, env, p);
        for (const auto& line : out.lines) out.lineWidths.push_back(metrics_.width(line, env.font, out.font.size));
      }
      return;
    }
    if (n.kind == Node::Kind::reader && n.readSized) {
      // `out.made` has to own the new node, because the placed child refers to it by plain
      // pointer.
      out.made = std::make_shared<const Node>(n.readSized(env, r.size()));
      out.children.push_back(place(*out.made, env, r, {r.width, r.height}));
      return;
    }
    if (n.kind == Node::Kind::reader) {
      out.made = made(n, env);
      out.children.push_back(place(*out.made, env, r, p));
      return;
    }
    if (n.kind != Node::Kind::stack) return;
    // Shares the space out again from the same proposal as in measuring, mostly from the cache, so
    // the sizes agree with the total the parent was told.
    auto placed = stack(n, env, p);
    double x = r.x, y = r.y;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      Size s = placed[i].size;
      Rect at;
      if (n.axis == Axis::vertical) {
        // Each child gets a strip across the full width at the current height, so the stack's
        // alignment acts only sideways; rows do the same with the axes swapped.
        at = aligned(s, {r.x, y, r.width, s.height}, {n.alignment.h, VAlign::top});
        y += s.height + n.spacing;
      } else if (n.axis == Axis::horizontal) {
        at = aligned(s, {x, r.y, s.width, r.height}, {HAlign::leading, n.alignment.v});
        x += s.width + n.spacing;
      } else {
        at = aligned(s, r, n.alignment);
      }
      out.children.push_back(place(n.children[i], env, at, placed[i].proposal));
    }
  }

  const TextMetrics& metrics_;
  std::unordered_map<Key, Size, KeyHash> cache_;
  std::unordered_map<const Node*, std::shared_ptr<const Node>> made_;
};

// Spaces left at the end after cutting are dropped, so "word …" becomes "word…". A line that runs
// empty still gets the ellipsis, even if that alone is too wide.
void cutWithEllipsis(std::string& line, std::optional<double> width, const Font& font, double size,
                     const TextMetrics& metrics) {
  while (!line.empty() && width && metrics.width(line + ellipsis, font, size) > *width) dropLast(line);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += ellipsis;
}

// The text's first and last characters with "…" between them, as many as fit.
template <class Fits>
std::string cutInTheMiddle(const std::string& line, const Fits& fits) {
  if (fits(line)) return line;
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t next = i + 1;
    while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
    chars.push_back(line.substr(i, next - i));
    i = next;
  }
  // Starts one character short of the whole, which is known not to fit, and tries ever fewer. An
  // odd number gives the start the extra one: keeping 5 of "abcdefgh" yields "abc…gh".
  for (std::size_t keep = chars.size(); keep-- > 0;) {
    std::string cut;
    std::size_t head = (keep + 1) / 2, tail = keep - head;
    for (std::size_t i = 0; i < head; ++i) cut += chars[i];
    cut += ellipsis;
    for (std::size_t i = chars.size() - tail; i < chars.size(); ++i) cut += chars[i];
    if (fits(cut)) return cut;
  }
  return ellipsis;
}

}  // namespace

Environment environmentOf(const Node& node, const Environment& parent) {
  Environment env = parent;
  node.environment.applyTo(env);
  // Set after the node's own changes and combined with the parent's value, so nothing inside a
  // disabled node can enable itself again.
  env.enabled = parent.enabled && node.enabled;
  return env;
}

std::vector<std::string> wrapped(std::string_view text, std::optional<double> width, std::optional<int> limit,
                                 const Font& font, double size, const TextMetrics& metrics, bool middle) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  auto fits = [&](const std::string& s) { return !width || metrics.width(s, font, size) <= *width; };
  // The middle cut applies to a limit of exactly one line; with another limit, or none, the text
  // wraps as usual and is cut at its end.
  if (middle && limit == 1) return {cutInTheMiddle(std::string(text), fits)};
  for (std::string_view paragraph : split(text, '\n')) {
    std::string line;
    bool started = false;
    for (std::string_view word : split(paragraph, ' ')) {
      // `started` tells a line that is empty so far from one that already holds an empty word, so
      // leading spaces are kept. With room for nine characters, "the quick fox" becomes "the
      // quick" and "fox".
      std::string candidate = started ? line + " " + std::string(word) : std::string(word);
      if (fits(candidate)) {
        line = std::move(candidate);
        started = true;
        continue;
      }
      if (started) lines.push_back(line);
      started = true;
      line = std::string(word);
      if (fits(line)) continue;
      // A word too wide for a line of its own breaks between characters.
      line.clear();
      for (std::size_t i = 0; i < word.size();) {
        std::size_t next = i + 1;
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) ++next;
        std::string piece(word.substr(i, next - i));
        // A character wider than the whole width still goes on an empty line, so no blank line is
        // emitted before it and each pass moves on.
        if (!line.empty() && !fits(line + piece)) {
          lines.push_back(line);
          line.clear();
        }
        line += piece;
        i = next;
      }
    }
    lines.push_back(line);
  }
  // A limit of zero or less counts as one line, so there is a last line to carry the ellipsis.
  if (limit && static_cast<int>(lines.size()) > std::max(1, *limit)) {
    lines.resize(static_cast<std::size_t>(std::max(1, *limit)));
    cutWithEllipsis(lines.back(), width, font, size, metrics);
  }
  return lines;
}

Laid layout(const Node& root, const Environment& env, const TextMetrics& metrics, Proposal proposal) {
  Layouter layouter(metrics);
  // Measuring needs the root's own environment, while `place` is given the outer one and derives
  // the same from it.
  Environment own = environmentOf(root, env);
  Size s = layouter.measure(root, own, proposal, root.modifiers.size());
  return layouter.place(root, env, {0, 0, s.width, s.height}, proposal);
}

}  // namespace VornShared::views
