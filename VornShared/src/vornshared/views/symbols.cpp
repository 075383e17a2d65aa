/*
 * Holds the built-in symbols as path texts and serves them as parsed outlines by name. The helpers
 * write circles and rounded rectangles in the same path language, so they can be joined to
 * handwritten pieces. table() keeps the texts; the first symbolOutline call runs readPath over all
 * of them and keeps the results for the life of the process, so later calls are only lookups.
 */
#include "vornshared/views/symbols.h"

#include <fmt/format.h>

#include <map>

namespace VornShared::views {

namespace {

// A circle as four cubic quarters (0.5523 of the radius is the usual
// control distance).
std::string circle(double cx, double cy, double r) {
  // The outline starts at the top and goes round by the right, one curve per quarter. For
  // circle(12, 12, 10), k is 5.523, so the first quarter leaves 12, 2 with controls 17.523, 2 and
  // 22, 6.477 and ends at 22, 12. Values must be of a size that prints without an exponent, since
  // readPath would take the "e" for a command.
  double k = 0.5523 * r;
  return fmt::format("M{} {} C{} {} {} {} {} {} C{} {} {} {} {} {} C{} {} {} {} {} {} C{} {} {} {} {} {} Z ", cx,
                     cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r,
                     cx - k, cy + r, cx - r, cy + k, cx - r, cy, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
}

std::string roundRect(double x, double y, double w, double h, double r) {
  // Measured from the corner itself, hence 1 - 0.5523. For roundRect(2, 4, 20, 16, 3), k is
  // 1.3431: the top edge runs from 5, 4 to 19, 4, then the corner curves through controls 20.6569,
  // 4 and 22, 5.3431 to 22, 7. A radius above half the shorter side would make the edges run
  // backwards.
  double k = 0.4477 * r;  // control points 0.5523 r from the corner's ends
  return fmt::format(
      "M{} {} L{} {} C{} {} {} {} {} {} L{} {} C{} {} {} {} {} {} L{} {} C{} {} {} {} {} {} L{} {} C{} {} {} {} {} {} "
      "Z ",
      x + r, y, x + w - r, y, x + w - k, y, x + w, y + k, x + w, y + r, x + w, y + h - r, x + w, y + h - k, x + w - k,
      y + h, x + w - r, y + h, x + r, y + h, x + k, y + h, x, y + h - k, x, y + h - r, x, y + r, x, y + k, x + k, y,
      x + r, y);
}

// Shared by two symbols, one of which appends an arrow as a further subpath. It is set up during
// static initialisation, and table() copies it on its first call, so that call must not come from
// another source file's static initialiser.
const std::string cloud =
    "M7 19 C4.2 19 2 16.9 2 14.3 C2 11.9 3.8 10 6.1 9.7 C6.8 6.4 9.6 4 13 4 C16.6 4 19.5 6.7 19.9 10.1 "
    "C22.2 10.6 23 12.5 23 14.5 C23 17 21 19 18.5 19 Z ";

// One symbol may use both: exclamationmark.triangle strokes its triangle and bar and fills its
// dot. A shape inside a filled one is just another subpath, so how it shows depends on the fill
// rule it is drawn with.
struct Texts {
  std::string stroke, fill;
};

const std::map<std::string, Texts, std::less<>>& table() {
  // Allocated once and never freed, so references stay valid even while other statics are
  // destroyed at exit. Names must be unique: of two entries with the same name, the map keeps the
  // first and silently ignores the second.
  static const auto* symbols = new std::map<std::string, Texts, std::less<>>{
      {"checkmark", {"M5 12.5 L10 17.5 L19 6.5", ""}},
      {"checkmark.circle.fill",
       {"", circle(12, 12, 10) + "M6.3 12.6 L7.7 11.2 L10.5 14 L16.3 7.4 L17.7 8.7 L10.5 16.8 Z"}},
      {"faceid",
       {"M3 8 L3 5 C3 3.9 3.9 3 5 3 L8 3 M16 3 L19 3 C20.1 3 21 3.9 21 5 L21 8 M21 16 L21 19 C21 20.1 20.1 21 19 21 "
        "L16 21 M8 21 L5 21 C3.9 21 3 20.1 3 19 L3 16 M9 8.5 L9 10.5 M15 8.5 L15 10.5 M12.5 8.5 L12.5 13 L11.5 13 "
        "M8.8 15.8 C10.5 17.4 13.5 17.4 15.2 15.8",
        ""}},
      {"xmark", {"M6 6 L18 18 M18 6 L6 18", ""}},
      {"xmark.octagon",
       {"M8.3 3 L15.7 3 L21 8.3 L21 15.7 L15.7 21 L8.3 21 L3 15.7 L3 8.3 Z M9 9 L15 15 M15 9 L9 15", ""}},
      {"chevron.right", {"M9 5 L16 12 L9 19", ""}},
      {"chevron.up", {"M5 15.5 L12 8.5 L19 15.5", ""}},
      {"chevron.left.forwardslash.chevron.right", {"M7 7 L2 12 L7 17 M17 7 L22 12 L17 17 M14 5 L10 19", ""}},
      {"terminal", {roundRect(2, 4, 20, 16, 3) + "M6 9 L9.5 12 L6 15 M12 15 L17 15", ""}},
      {"sparkle",
       {"", "M12 2 C12.8 8 16 11.2 22 12 C16 12.8 12.8 16 12 22 C11.2 16 8 12.8 2 12 C8 11.2 11.2 8 12 2 Z"}},
      {"wind",
       {"M3 9 L14 9 C16 9 17 7.9 17 6.5 C17 5 15.9 4 14.5 4 C13.3 4 12.4 4.8 12.1 5.8 M3 13 L19 13 C20.7 13 22 14.3 "
        "22 16 C22 17.7 20.7 19 19 19 C17.6 19 16.5 18.1 16.1 16.9 M3 17 L11 17",
        ""}},
      {"curlybraces",
       {"M9 3 C7 3 6.5 4 6.5 6 L6.5 9.5 C6.5 11 5.5 12 4 12 C5.5 12 6.5 13 6.5 14.5 L6.5 18 C6.5 20 7 21 9 21 M15 3 "
        "C17 3 17.5 4 17.5 6 L17.5 9.5 C17.5 11 18.5 12 20 12 C18.5 12 17.5 13 17.5 14.5 L17.5 18 C17.5 20 17 21 15 "
        "21",
        ""}},
      {"cpu",
       {roundRect(6, 6, 12, 12, 2) +
            "M10 10 L14 10 L14 14 L10 14 Z M9.5 2.5 L9.5 6 M14.5 2.5 L14.5 6 M9.5 18 L9.5 21.5 M14.5 18 L14.5 21.5 "
            "M2.5 9.5 L6 9.5 M2.5 14.5 L6 14.5 M18 9.5 L21.5 9.5 M18 14.5 L21.5 14.5",
        ""}},
      {"checklist",
       {"M3 6 L4.5 7.5 L7.5 4.5 M3 13 L4.5 14.5 L7.5 11.5 M3 20 L4.5 21.5 L7.5 18.5 M11 6 L21 6 M11 13 L21 13 M11 20 "
        "L21 20",
        ""}},
      {"bubble.left",
       {"M6 4 L18 4 C20.2 4 22 5.8 22 8 L22 12 C22 14.2 20.2 16 18 16 L10 16 L5.5 20 L6 16 C3.8 16 2 14.2 2 12 L2 8 "
        "C2 5.8 3.8 4 6 4 Z",
        ""}},
      {"bubble.left.and.bubble.right",
       {"M5 3 L12 3 C13.7 3 15 4.3 15 6 L15 9 C15 10.7 13.7 12 12 12 L7.5 12 L4 15 L4.5 12 C3.1 11.8 2 10.5 2 9 L2 6 "
        "C2 4.3 3.3 3 5 3 Z M18 9 L19 9 C20.7 9 22 10.3 22 12 L22 15 C22 16.5 20.9 17.8 19.5 18 L20 21 L16.5 18 L13 18 "
        "C11.3 18 10 16.7 10 15 L10 14.5",
        ""}},
      {"laptopcomputer", {"M5 5 L19 5 L19 16 L5 16 Z M2 19.5 L22 19.5", ""}},
      {"cloud.fill", {"", cloud}},
      {"icloud.and.arrow.up.fill",
       {"", cloud + "M12 8 L16 12.5 L13.2 12.5 L13.2 16.5 L10.8 16.5 L10.8 12.5 L8 12.5 Z"}},
      {"play.fill", {"", "M7 4 L20 12 L7 20 Z"}},
      {"paperplane", {"M21 3 L10 14 M21 3 L14.5 21 L10 14 L3 9.5 Z", ""}},
      {"exclamationmark.triangle", {"M12 3 L22 20 L2 20 Z M12 9.5 L12 14", circle(12, 17, 1.2)}},
      {"exclamationmark.shield.fill",
       {"",
        "M12 2 L20 5 L20 11 C20 16 16.6 20.2 12 22 C7.4 20.2 4 16 4 11 L4 5 Z M11 7 L13 7 L12.7 13.5 L11.3 13.5 Z " +
            circle(12, 16.3, 1.2)}},
      {"doc", {"M6 2 L14 2 L19 7 L19 22 L6 22 Z M14 2 L14 7 L19 7", ""}},
      {"doc.text",
       {"M6 2 L14 2 L19 7 L19 22 L6 22 Z M14 2 L14 7 L19 7 M9 12 L16 12 M9 15.5 L16 15.5 M9 19 L13 19", ""}},
      {"text.append", {"M3 5 L21 5 M3 10 L21 10 M3 15 L11 15 M17 13 L17 21 M13 17 L21 17", ""}},
  };
  return *symbols;
}

}  // namespace

// Returns null for an unknown name; matching is exact, case included. A returned pointer stays
// valid, since the map is neither changed nor freed after it is built.
const SymbolOutline* symbolOutline(std::string_view name) {
  // The language runs this initialiser once, even if several threads make the first call together.
  static const auto* outlines = [] {
    auto* out = new std::map<std::string, SymbolOutline, std::less<>>();
    for (const auto& [symbol, texts] : table()) (*out)[symbol] = {readPath(texts.stroke), readPath(texts.fill)};
    return out;
  }();
  // Looking up by string_view without building a string relies on the map's std::less<>
  // comparator.
  auto it = outlines->find(name);
  return it == outlines->end() ? nullptr : &it->second;
}

// Names come out in the map's sorted order, with bubble.left first. Reading table() directly
// avoids parsing the outlines, which are built from the same entries, so each name returned here
// has one.
std::vector<std::string> symbolNames() {
  std::vector<std::string> names;
  for (const auto& entry : table()) names.push_back(entry.first);
  return names;
}

}  // namespace VornShared::views
