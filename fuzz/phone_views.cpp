// The phone views' readers of texts they are handed: a path text as KitPath
// reads it (fitted into a rectangle and written as SVG), and any text laid
// out in a narrow box with a line limit, measured with fixed advances.
#include <cstddef>
#include <cstdint>
#include <string>

#include "phonekit/brand.h"
#include "views/views.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace VornShared::views;
  VornShared::KitPath path{text};
  (void)path.path({3, 4, 50, 20});
  Node node = vstack({path.shape({.fill = black}).frame({.width = 40, .height = 40}),
                      text.empty() ? spacer() : VornShared::views::text(text)});
  node.children.back().environment.lineLimit = LineLimit{static_cast<int>(size % 4), false};
  FixedMetrics metrics;
  Laid laid = layout(node, {}, metrics, {static_cast<double>(size % 97), std::nullopt});
  (void)svg(displayList(laid), laid.frame.size(), 0xFFFFFF);
  (void)spokenList(laid);
  return 0;
}
