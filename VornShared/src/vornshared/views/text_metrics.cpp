/*
 * Measures text in two interchangeable ways: by fixed proportions of the size, or by the advances
 * FreeType reads from four font files. The second kind comes from open(), which gives a complete
 * object or nothing, so its measuring methods use the faces without checking them. FreeType values
 * are worked out in em and multiplied by the size last, which lets one cached advance serve every
 * size.
 */
#include "vornshared/views/text_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <unicode/utf8.h>

#include <array>

namespace VornShared::views {

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Tracking is added after every character, the last included, and isn't scaled by the size: "abc"
// at size 10 with tracking 1 gives 3 × (6 + 1) = 21.
double FixedMetrics::width(std::string_view text, const Font& font, double size) const {
  return static_cast<double>(characters(text)) * (0.6 * size + font.tracking);
}

double FixedMetrics::ascent(const Font&, double size) const { return 0.9 * size; }

double FixedMetrics::lineHeight(const Font&, double size) const { return 1.2 * size; }

struct FreeTypeMetrics::Face {
  FT_Face face = nullptr;
  double unitsPerEm = 2048;
  std::array<double, 128> ascii{};  // advances in em
  // Filled by advance() on first use, so even a const measurement writes here.
  mutable std::unordered_map<char32_t, double> other;

  ~Face() {
    if (face) FT_Done_Face(face);
  }
  double advance(char32_t c) const {
    if (c < 128) return ascii[c];
    auto it = other.find(c);
    if (it != other.end()) return it->second;
    return other[c] = measured(c);
  }
  // Unscaled loading gives font units, so no pixel size has to be set on the face. A character the
  // face lacks maps to glyph 0 and takes that glyph's advance; a failed read counts as no width.
  double measured(char32_t c) const {
    FT_Fixed units = 0;
    FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) != 0) return 0;
    return static_cast<double>(units) / unitsPerEm;
  }
};

std::unique_ptr<FreeTypeMetrics> FreeTypeMetrics::open(const std::string& folder) {
  std::unique_ptr<FreeTypeMetrics> metrics(new FreeTypeMetrics());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  metrics->library_ = library;
  const char* files[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};
  for (int i = 0; i < 4; ++i) {
    auto face = std::make_unique<Face>();
    std::string path = folder + "/" + files[i];
    if (FT_New_Face(library, path.c_str(), 0, &face->face) != 0) return nullptr;
    // Has to be set before the advances below, since measured() divides by it.
    face->unitsPerEm = face->face->units_per_EM;
    for (char32_t c = 0; c < 128; ++c) face->ascii[c] = face->measured(c);
    metrics->faces_[i] = std::move(face);
  }
  return metrics;
}

FreeTypeMetrics::~FreeTypeMetrics() {
  // Faces go before the library: FT_Done_FreeType destroys the faces it still holds, and members
  // are destroyed only after this body, so ~Face would release them a second time.
  for (auto& face : faces_) face.reset();
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// DejaVu has no medium or semibold: medium sets as the book face, semibold
// and bold as the bold one, as the SVG's renderer picks them.
const FreeTypeMetrics::Face& FreeTypeMetrics::face(const Font& font) const {
  int index = (font.design == Design::monospaced ? 2 : 0) + (font.weight >= Weight::semibold ? 1 : 0);
  return *faces_[index];
}

double FreeTypeMetrics::width(std::string_view text, const Font& font, double size) const {
  const Face& f = face(font);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  double em = 0;
  std::size_t count = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT has already moved i on; it gives a negative value for malformed bytes, which are
    // measured as the replacement character.
    em += f.advance(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    ++count;
  }
  return em * size + static_cast<double>(count) * font.tracking;
}

double FreeTypeMetrics::ascent(const Font& font, double size) const {
  const Face& f = face(font);
  return static_cast<double>(f.face->ascender) / f.unitsPerEm * size;
}

double FreeTypeMetrics::lineHeight(const Font& font, double size) const {
  const Face& f = face(font);
  return static_cast<double>(f.face->height) / f.unitsPerEm * size;
}

}  // namespace VornShared::views
