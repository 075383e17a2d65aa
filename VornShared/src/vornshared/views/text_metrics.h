// How wide a run of text is and how tall its lines are. Pictures use
// FreeType's advances of DejaVu Sans and DejaVu Sans Mono (the fonts the SVG
// names); golden files use fixed advances of 0.6 em, the same on every
// machine. Sizes are already scaled by the text size.
#pragma once

#include "vornshared/views/node.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VornShared::views {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // The advance of `text` (UTF-8) set in `font` at `size`, tracking included.
  virtual double width(std::string_view text, const Font& font, double size) const = 0;
  // From a line's top to its baseline.
  virtual double ascent(const Font& font, double size) const = 0;
  virtual double lineHeight(const Font& font, double size) const = 0;
};

// Every character 0.6 em wide, lines 1.2 em with the baseline at 0.9 em.
class FixedMetrics final : public TextMetrics {
 public:
  double width(std::string_view text, const Font& font, double size) const override;
  double ascent(const Font& font, double size) const override;
  double lineHeight(const Font& font, double size) const override;
};

// The DejaVu faces read once; advances in font units are kept per
// character. One thread at a time.
class FreeTypeMetrics final : public TextMetrics {
 public:
  static constexpr const char* dejaVuFolder = "/usr/share/fonts/truetype/dejavu";
  // Nothing when FreeType or a face can't be opened.
  static std::unique_ptr<FreeTypeMetrics> open(const std::string& folder = dejaVuFolder);
  ~FreeTypeMetrics() override;

  double width(std::string_view text, const Font& font, double size) const override;
  double ascent(const Font& font, double size) const override;
  double lineHeight(const Font& font, double size) const override;

 private:
  struct Face;
  FreeTypeMetrics() = default;
  const Face& face(const Font& font) const;

  void* library_ = nullptr;
  std::unique_ptr<Face> faces_[4];  // sans, sans bold, mono, mono bold
};

// The number of Unicode scalar values of a UTF-8 text (a bad byte counts one).
std::size_t characters(std::string_view text);

}  // namespace VornShared::views
