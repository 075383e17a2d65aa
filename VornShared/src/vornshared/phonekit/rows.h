// The list kit: a surface that holds rows, rows laid on one surface with a
// hairline between neighbours, the plain row and an agent's row, the small
// items at a row's trailing end (a time, a done tick, a chevron) and what
// stands around a group of rows (a section label, a section, a footnote).
// Texts are the caller's, shown unchanged. Each view is a value whose
// `body` builds its nodes.
//
//   SurfaceRows rows(agents, &Agent::id, [](const Agent& a) {
//     return AgentRow{a.kind, a.name, a.line, PhoneColour::secondary, RowChevron{}.body()}.body();
//   });
#pragma once

#include "vornshared/phonekit/palette.h"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

// A rounded, tinted panel; nothing its content draws shows past its corners.
struct PhoneSurface {
  std::vector<views::Node> content;
  views::Node body() const;
};

// A collection as rows on one surface, a divider above every row but the first.
struct SurfaceRows {
  struct Item {
    std::string id;
    bool first = false;
    views::Node row;
  };
  std::vector<Item> items;

  template <class Data, class IdOf, class RowOf>
  SurfaceRows(const Data& data, IdOf id, RowOf row) {
    for (const auto& element : data)
      items.push_back({fmt::format("{}", std::invoke(id, element)), items.empty(), std::invoke(row, element)});
  }
  // Elements that carry their own `id`.
  template <class Data, class RowOf>
  SurfaceRows(const Data& data, RowOf row)
      : SurfaceRows(
            data, [](const auto& e) { return e.id; }, row) {}

  views::Node body() const;
};

struct SurfaceDivider {
  views::Node body() const;
};

struct PlainRow {
  std::string title;
  std::optional<std::string> line;  // absent or empty: none
  views::Colour lineColour = PhoneColour::secondary;
  bool wraps = false;
  std::optional<views::Node> leading;  // absent: no room and no gap
  std::optional<views::Node> trailing;
  views::Node body() const;
};

struct AgentRow {
  std::string kind;
  std::string title;
  std::optional<std::string> line;
  views::Colour lineColour = PhoneColour::secondary;
  std::optional<views::Node> trailing;
  views::Node body() const;
};

struct RowTime {
  std::string text;
  views::Node body() const;
};

// A done tick, announced only when it has a label.
struct DoneCheck {
  std::optional<std::string> label;
  views::Node body() const;
};

struct RowChevron {
  views::Node body() const;
};

struct SectionLabel {
  std::string text;
  views::Node body() const;
};

// A group of rows under an optional label (an empty one still shows).
struct PhoneSection {
  std::optional<std::string> label;
  std::vector<views::Node> content;
  views::Node body() const;
};

struct PhoneFootnote {
  std::string text;
  std::optional<std::string> systemImage;
  bool centred = false;
  views::Colour tint = PhoneColour::secondary;
  views::Node body() const;
};

}  // namespace VornShared
