// The refusal or error of any request handler, and of the work it calls:
// a fixed lower-case code (common/failure_code.h) and a sentence for the
// person, made by the constructor named for its code. On the wire
// {"code": ..., "message": ...}.
//
//   return std::unexpected(Failure::stale("ada's question changed."));
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "common/failure_code.h"
#include "panex/error.h"

namespace service {

// A plain aggregate, so it can be filled with braces, which is how the functions below build it.
// Going through them keeps the code to a known constant and leaves only the sentence to the
// caller.
struct Failure {
  // What a program should test, since the sentence beside it is free text chosen at each place
  // that fails.
  std::string code;
  std::string message;
  // Compares both fields, so two stale failures with different sentences are not equal. To ask
  // only what kind of failure it is, compare code.
  bool operator==(const Failure&) const = default;

  // The pattern for all of these: the function, the constant and the code share one name, the
  // constant is copied into an owned string, and the message is taken by value and moved in. A new
  // kind needs its constant in failure_code first, then a function of the same name here.
  static Failure answer_has_draft(std::string message) {
    return {std::string(failure_code::answer_has_draft), std::move(message)};
  }
  static Failure answer_too_long(std::string message) {
    return {std::string(failure_code::answer_too_long), std::move(message)};
  }
  static Failure answered(std::string message) { return {std::string(failure_code::answered), std::move(message)}; }
  // Kept apart from bad_request, so whoever reads the code can tell the two cases without parsing
  // the sentence.
  static Failure bad_params(std::string message) { return {std::string(failure_code::bad_params), std::move(message)}; }
  static Failure bad_request(std::string message) {
    return {std::string(failure_code::bad_request), std::move(message)};
  }
  static Failure busy(std::string message) { return {std::string(failure_code::busy), std::move(message)}; }
  static Failure elsewhere(std::string message) { return {std::string(failure_code::elsewhere), std::move(message)}; }
  static Failure empty_answer(std::string message) {
    return {std::string(failure_code::empty_answer), std::move(message)};
  }
  static Failure hook_failed(std::string message) {
    return {std::string(failure_code::hook_failed), std::move(message)};
  }
  static Failure keychain_failed(std::string message) {
    return {std::string(failure_code::keychain_failed), std::move(message)};
  }
  static Failure needs_key(std::string message) { return {std::string(failure_code::needs_key), std::move(message)}; }
  static Failure needs_typing(std::string message) {
    return {std::string(failure_code::needs_typing), std::move(message)};
  }
  static Failure no_agent(std::string message) { return {std::string(failure_code::no_agent), std::move(message)}; }
  static Failure no_plain_yes(std::string message) {
    return {std::string(failure_code::no_plain_yes), std::move(message)};
  }
  static Failure no_such_agent(std::string message) {
    return {std::string(failure_code::no_such_agent), std::move(message)};
  }
  static Failure no_such_allowance(std::string message) {
    return {std::string(failure_code::no_such_allowance), std::move(message)};
  }
  static Failure no_such_option(std::string message) {
    return {std::string(failure_code::no_such_option), std::move(message)};
  }
  static Failure no_suggestions(std::string message) {
    return {std::string(failure_code::no_suggestions), std::move(message)};
  }
  static Failure not_a_read(std::string message) { return {std::string(failure_code::not_a_read), std::move(message)}; }
  static Failure not_a_request(std::string message) {
    return {std::string(failure_code::not_a_request), std::move(message)};
  }
  static Failure not_allowed(std::string message) {
    return {std::string(failure_code::not_allowed), std::move(message)};
  }
  static Failure not_built_yet(std::string message) {
    return {std::string(failure_code::not_built_yet), std::move(message)};
  }
  static Failure not_from_phone(std::string message) {
    return {std::string(failure_code::not_from_phone), std::move(message)};
  }
  static Failure not_working(std::string message) {
    return {std::string(failure_code::not_working), std::move(message)};
  }
  static Failure nothing_to_answer(std::string message) {
    return {std::string(failure_code::nothing_to_answer), std::move(message)};
  }
  // Also reached through from_panex below, where the message is the pane server's own error text
  // and not a sentence written at the place that failed.
  static Failure panex_failed(std::string message) {
    return {std::string(failure_code::panex_failed), std::move(message)};
  }
  // A code of its own beside stale: a test for one doesn't catch the other.
  static Failure question_changed(std::string message) {
    return {std::string(failure_code::question_changed), std::move(message)};
  }
  static Failure risky(std::string message) { return {std::string(failure_code::risky), std::move(message)}; }
  // Distinct from settings_not_saved, so a caller that handles both has to test for both codes.
  static Failure settings_failed(std::string message) {
    return {std::string(failure_code::settings_failed), std::move(message)};
  }
  static Failure settings_not_saved(std::string message) {
    return {std::string(failure_code::settings_not_saved), std::move(message)};
  }
  static Failure setup_failed(std::string message) {
    return {std::string(failure_code::setup_failed), std::move(message)};
  }
  static Failure several_answers(std::string message) {
    return {std::string(failure_code::several_answers), std::move(message)};
  }
  static Failure stale(std::string message) { return {std::string(failure_code::stale), std::move(message)}; }
  static Failure submit_not_shown(std::string message) {
    return {std::string(failure_code::submit_not_shown), std::move(message)};
  }
  static Failure talk_off(std::string message) { return {std::string(failure_code::talk_off), std::move(message)}; }
  static Failure talk_refused(std::string message) {
    return {std::string(failure_code::talk_refused), std::move(message)};
  }
  static Failure tick_not_shown(std::string message) {
    return {std::string(failure_code::tick_not_shown), std::move(message)};
  }
  static Failure typing_not_shown(std::string message) {
    return {std::string(failure_code::typing_not_shown), std::move(message)};
  }
  static Failure unknown_method(std::string message) {
    return {std::string(failure_code::unknown_method), std::move(message)};
  }
  static Failure unknown_model(std::string message) {
    return {std::string(failure_code::unknown_model), std::move(message)};
  }
  static Failure unsure(std::string message) { return {std::string(failure_code::unsure), std::move(message)}; }
};

// The JSON library finds this by argument-dependent lookup, so it must stay in the same namespace
// as Failure. The two string-led pairs in braces become an object, not an array: {"code": "busy",
// "message": "..."}. It also makes a Failure convertible to JSON, so a function returning Outcome
// must wrap one in std::unexpected; returned bare, it would be stored as a successful result with
// those two keys.
inline void to_json(nlohmann::json& j, const Failure& f) { j = {{"code", f.code}, {"message", f.message}}; }

// A request's result, or why there is none.
using Outcome = std::expected<nlohmann::json, Failure>;

// A pane-server error as a request's failure: "panex_failed" with its text.
inline Failure from_panex(const panex::Error& error) { return Failure::panex_failed(error.text()); }

}  // namespace service
