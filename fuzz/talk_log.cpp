// The talk book's log as it may be found on disk after a crash or a hand
// edit, replayed over an empty book and then over the book it made.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "talk/talk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  talk::Talk talk;
  (void)talk::replay(log, talk.book, talk.notes, talk.allowed);
  (void)talk::replay(log, talk.book, talk.notes, talk.allowed);
  (void)talk::book_text(talk.book);
  (void)talk::notes_text(talk.notes);
  (void)talk::allowed_text(talk.allowed);
  (void)talk.active(UINT64_MAX / 2);
  for (const auto& message : talk.book.messages) (void)talk::log_line({.message = message});
  return 0;
}
