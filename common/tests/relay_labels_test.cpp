/*
 * Checks the exact bytes that relay_labels joins as associated data, and that its labels are
 * printable ASCII.
 */
#include "common/relay_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RelayLabels, AssociatedDataJoinsTheHeaderWithNulBytes) {
  // The literal is split because "\0600" would be read as the octal escape \060 followed by a 0.
  // The length counts the zero bytes: 3 + 3 + 4 + 3 + 3 + 3 = 19.
  const std::string want(
      "v1\0r1\0mac\0d1\0ab\0"
      "600",
      19);
  EXPECT_EQ(relay_labels::associated_data(1, "r1", "mac", "d1", "ab", 600), want);
  // Empty pieces keep their places; numbers are plain decimal.
  EXPECT_EQ(relay_labels::associated_data(0, "", "", "", "", 0), std::string("v0\0\0\0\0\0"
                                                                             "0",
                                                                             8));
  // The largest 32-bit and 64-bit values must come out unsigned and uncut.
  EXPECT_EQ(relay_labels::associated_data(4294967295u, "r", "f", "t", "i", 18446744073709551615u),
            std::string("v4294967295\0r\0f\0t\0i\0"
                        "18446744073709551615",
                        40));
}

TEST(RelayLabels, LabelsAreAsciiOfTheirLengths) {
  for (auto label : {relay_labels::info, relay_labels::invitation})
    for (char c : label) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << label;
}

}  // namespace
