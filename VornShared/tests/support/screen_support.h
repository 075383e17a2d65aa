// Screens in tests: searching a placed screen for every placed node
// (layers included) that matches, matchers for symbols, texts and shapes,
// and the environment of a screen in motion.
#pragma once

#include "vornshared/views/harness.h"
#include "vornshared/views/layout.h"

#include <functional>
#include <string>
#include <vector>

namespace VornSharedTest {

using Pred = std::function<bool(const VornShared::views::Laid&)>;

inline void collect(const VornShared::views::Laid& laid, const Pred& match,
                    std::vector<const VornShared::views::Laid*>& out) {
  if (match(laid)) out.push_back(&laid);
  for (const auto& child : laid.children) collect(child, match, out);
  for (const auto& layer : laid.layers)
    if (layer.node) collect(layer, match, out);
}

inline std::vector<const VornShared::views::Laid*> all(const VornShared::views::Laid& root, const Pred& match) {
  std::vector<const VornShared::views::Laid*> out;
  collect(root, match, out);
  return out;
}

inline Pred isSymbol(const std::string& name) {
  return [name](const VornShared::views::Laid& l) {
    return l.node->kind == VornShared::views::Node::Kind::symbol && l.node->text == name;
  };
}
inline Pred isText(const std::string& words) {
  return [words](const VornShared::views::Laid& l) {
    return l.node->kind == VornShared::views::Node::Kind::text && l.node->text == words;
  };
}
inline Pred isShape(VornShared::views::Shape::Form form) {
  return [form](const VornShared::views::Laid& l) {
    return l.node->kind == VornShared::views::Node::Kind::shape && l.node->shape.form == form;
  };
}

// Motion on, the screen coming on at the loops' reference date (phase 0).
inline VornShared::views::Environment moving() {
  VornShared::views::Environment env = VornShared::views::Harness::testEnvironment();
  env.motionStill = false;
  env.startedAt = 978307200;
  return env;
}

}  // namespace VornSharedTest
