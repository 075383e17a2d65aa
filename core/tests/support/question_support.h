// What the screen parser tests share: reading a screen fixture and printing
// a whole question when a comparison fails.
#pragma once

#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "question/question.h"
#include "test_paths.h"

namespace question {

inline void PrintTo(const Choice& c, std::ostream* out) { *out << nlohmann::json(c).dump(); }

// The JSON plus the two fields it leaves out.
inline void PrintTo(const Question& q, std::ostream* out) {
  *out << nlohmann::json(q).dump(1) << "\nin_text_field: " << q.in_text_field
       << "\nagent: " << static_cast<int>(q.agent);
}

}  // namespace question

namespace question_test {

// A file of core/tests/fixtures/, byte for byte.
inline std::string fixture(std::string_view name) {
  const std::string path = std::string(test_paths::source_dir() + "/core/tests/fixtures/") + std::string(name);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "no fixture " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A screen of core/tests/fixtures/question/.
inline std::string screen(std::string_view name) { return fixture("question/" + std::string(name)); }

// `text` with the first `from` replaced by `to`.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A fixture and the whole question its agent's parser should read from it.
struct Reading {
  const char* fixture;
  std::optional<question::Question> expected;
};

inline void expect_readings(std::string_view kind, std::initializer_list<Reading> readings,
                            std::string_view folder = "question/") {
  for (const Reading& r : readings)
    EXPECT_EQ(question::parse_for(kind, fixture(std::string(folder) + r.fixture)), r.expected) << r.fixture;
}

// The question with the cursor on choice `row` alone.
inline question::Question with_cursor(question::Question q, std::size_t row) {
  for (std::size_t i = 0; i < q.choices.size(); ++i) q.choices[i].selected = i == row;
  return q;
}

}  // namespace question_test
