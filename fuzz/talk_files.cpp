// The talk book's files and the agent files as they may be found on disk
// after a crash or a hand edit, and an agent's message text as the claims
// filter reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "talk/talk.h"
#include "talk/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)talk::without_approval_claims(bytes);
  (void)talk::agent_file_from(bytes);
  (void)talk::notes_from(bytes);
  (void)talk::allowed_from(bytes);
  auto book = talk::book_from(bytes);
  if (!book) return 0;
  talk::Talk talk;
  talk.book = std::move(*book);
  (void)talk::book_text(talk.book);
  (void)talk.active(UINT64_MAX / 2);
  for (const auto& thread : talk.book.threads) (void)talk.summary(thread, 0);
  for (const auto& message : talk.book.messages) (void)talk::message_json(message);
  if (!talk.book.messages.empty()) (void)talk.check(talk.book.messages.front().to.name, std::nullopt).to_json();
  return 0;
}
