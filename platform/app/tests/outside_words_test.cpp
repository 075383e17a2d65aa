// Words that come from outside and reach the person's terminal or a program:
// a phone's name inside the pairing ask, a pull request's address handed to
// the desktop's opener.
#include "phone.h"
#include "tasks.h"

#include <gtest/gtest.h>

namespace {

TEST(VornAppOutsideWords, APhoneNameCantReadAsThePairingAsk) {
  const std::pair<std::string, std::string> asks[] = {
      {"Kim's iPhone", "Pair “Kim's iPhone”? Code 446926 (y/n)"},
      // What the intake left of escapes and a line break, mimicking an ask.
      {"Atk[2JPair Mallory? Code 000000 (y/n)", "Pair “Atk[2JPair Mallory? Code 000000 (y/n)”? Code 446926 (y/n)"},
      {"x”? Code 000000 (y/n) “y", "Pair “x\"? Code 000000 (y/n) \"y”? Code 446926 (y/n)"},
  };
  for (const auto& [name, shown] : asks)
    EXPECT_EQ(VornApp::pairingAsk({.id = "pairing:1", .deviceName = name, .compareCode = "446926"}), shown) << name;
}

TEST(VornAppOutsideWords, OnlyAnHttpsAddressGoesToTheOpener) {
  const std::pair<std::string_view, bool> addresses[] = {
      {"https://github.com/kim/vorn/pull/12", true},
      {"--help", false},
      {"-x", false},
      {"http://github.com/kim/vorn/pull/12", false},
      {"file:///etc/passwd", false},
      {"https:--help", false},
      {"https://", false},
      {"https://github.com/a b", false},
      {"", false},
  };
  for (const auto& [address, opened] : addresses) EXPECT_EQ(VornApp::isWebAddress(address), opened) << address;
}

}  // namespace
