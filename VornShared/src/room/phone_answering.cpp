/*
 * Answers each phone request here with a fixed refusal: no method looks at its arguments, changes
 * any state or returns a value. Recaps, undo and changes go through unavailable, while typing,
 * ticks, submitting, stopping and retrying go through notHere, so the two groups reach the caller
 * under different failure codes.
 */
#include "room/phone_answering.h"

#include "common/failure_code.h"
#include "words/localized.h"

namespace VornShared {
namespace {

// Shares one code and one text among the requests that act on a prompt or a running task, pointing
// the person to the Mac.
std::unexpected<CoreRefusal> notHere() {
  return std::unexpected(CoreRefusal{std::string(failure_code::not_here),
                                     L("Vorn can't send that from the phone here. Answer it on the Mac.")});
}

// Keeps the code the same and lets the caller name the feature; message is the text handed to L,
// so it must be the untranslated wording.
std::unexpected<CoreRefusal> unavailable(std::string_view message) {
  return std::unexpected(CoreRefusal{std::string(failure_code::unreachable), L(message)});
}

}  // namespace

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
