// A refused request: the short code that clients react to and a sentence
// for the person. Every module of the pane server fails with one.
#pragma once

#include <string>

namespace panex {

struct Error {
  std::string code;
  std::string message;
};

}  // namespace panex
