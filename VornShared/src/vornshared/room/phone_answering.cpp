/*
 * Supplies the refusals that an implementation inherits for the optional operations it does not
 * override, and the digest that ties an undo offer to the facts shown. Recaps, undo and diffs are
 * refused as unreachable, the other optional operations as not_here. These defaults ignore their
 * arguments and return at once.
 */
#include "vornshared/room/phone_answering.h"

#include "common/failure_code.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/unicode_text.h"

#include <algorithm>

namespace VornShared {
namespace {

// The bare unexpected converts to a Result of any value type, so one helper serves the void, bool
// and map operations alike.
std::unexpected<CoreRefusal> notHere() {
  return std::unexpected(CoreRefusal{std::string(failure_code::not_here),
                                     L("Vorn can't send that from the phone here. Answer it on the Mac.")});
}

std::unexpected<CoreRefusal> unavailable(std::string_view message) {
  return std::unexpected(CoreRefusal{std::string(failure_code::unreachable), L(message)});
}

// Canonically equivalent paths sort alike: ordered by their NFC form's scalars.
std::vector<std::string> sorted(std::vector<std::string> paths) {
  auto nfc = [](const std::string& path) {
    std::string joined;
    for (const auto& character : characters(path)) joined += character;
    return joined;
  };
  // Only the comparison uses the joined form; the paths come back with their own bytes. Paths with
  // equal joined forms keep their incoming order, because the sort is stable.
  std::stable_sort(paths.begin(), paths.end(),
                   [&](const std::string& a, const std::string& b) { return nfc(a) < nfc(b); });
  return paths;
}

}  // namespace

// Joins the lists with newlines and a "|" line before the second and third. With byTask {b, a},
// byOthers empty and alsoByYou {c}, the hashed text is "a\nb\n|\n|\nc". The separators stay for
// empty lists, so moving a path from one list to another changes the text. The `changes` list
// takes no part.
std::string TaskFacts::digest() const {
  std::string text;
  // A flag rather than a test for empty text, so that an empty first path still counts as a line.
  bool first = true;
  auto line = [&](const std::string& piece) {
    if (!first) text += '\n';
    text += piece;
    first = false;
  };
  for (const auto* list : {&byTask, &byOthers, &alsoByYou}) {
    if (list != &byTask) line("|");
    for (const auto& path : sorted(*list)) line(path);
  }
  // Offers carry this value, so a change to the order, the separators or the length makes digests
  // already handed out stop matching.
  return RelayHash::of(text).substr(0, 16);
}

PhoneAnswering::Result<TaskFacts> PhoneAnswering::taskFacts(std::string_view) {
  return unavailable("Recaps aren't available here.");
}

PhoneAnswering::Result<TaskOffer::Undone> PhoneAnswering::undoFromPhone(std::string_view) {
  return unavailable("Undo isn't available here.");
}

PhoneAnswering::Result<void> PhoneAnswering::typeFromPhone(std::string_view, std::string_view, std::int64_t,
                                                           std::string_view) {
  return notHere();
}

PhoneAnswering::Result<std::map<std::int64_t, bool>> PhoneAnswering::ticksFromPhone(std::string_view,
                                                                                    std::string_view) {
  return notHere();
}

PhoneAnswering::Result<bool> PhoneAnswering::toggleFromPhone(std::string_view, std::string_view, std::int64_t) {
  return notHere();
}

PhoneAnswering::Result<void> PhoneAnswering::submitFromPhone(std::string_view, std::string_view) { return notHere(); }

PhoneAnswering::Result<void> PhoneAnswering::stopFromPhone(std::string_view) { return notHere(); }

PhoneAnswering::Result<void> PhoneAnswering::retryFromPhone(std::string_view) { return notHere(); }

PhoneAnswering::Result<TaskDiff> PhoneAnswering::diffFromPhone(std::string_view, std::string_view) {
  return unavailable("Changes aren't available here.");
}

}  // namespace VornShared
