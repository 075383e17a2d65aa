// The code words of the service's failures, as the reply's
// {"error": {"code", "message"}} carries them: the service sends them and
// the app tells them apart by them.
#pragma once

#include <string_view>

namespace failure_code {

inline constexpr std::string_view answer_has_draft = "answer_has_draft";
inline constexpr std::string_view answer_too_long = "answer_too_long";
inline constexpr std::string_view answered = "answered";
inline constexpr std::string_view bad_params = "bad_params";
inline constexpr std::string_view bad_request = "bad_request";
inline constexpr std::string_view busy = "busy";
inline constexpr std::string_view elsewhere = "elsewhere";
inline constexpr std::string_view empty_answer = "empty_answer";
inline constexpr std::string_view hook_failed = "hook_failed";
inline constexpr std::string_view keychain_failed = "keychain_failed";
inline constexpr std::string_view needs_key = "needs_key";
inline constexpr std::string_view needs_typing = "needs_typing";
inline constexpr std::string_view no_agent = "no_agent";
inline constexpr std::string_view no_plain_yes = "no_plain_yes";
inline constexpr std::string_view no_such_agent = "no_such_agent";
inline constexpr std::string_view no_such_allowance = "no_such_allowance";
inline constexpr std::string_view no_such_option = "no_such_option";
inline constexpr std::string_view no_suggestions = "no_suggestions";
inline constexpr std::string_view not_a_read = "not_a_read";
inline constexpr std::string_view not_a_request = "not_a_request";
inline constexpr std::string_view not_allowed = "not_allowed";
inline constexpr std::string_view not_built_yet = "not_built_yet";
inline constexpr std::string_view not_from_phone = "not_from_phone";
inline constexpr std::string_view not_taken = "not_taken";
inline constexpr std::string_view not_working = "not_working";
inline constexpr std::string_view nothing_to_answer = "nothing_to_answer";
inline constexpr std::string_view panex_failed = "panex_failed";
inline constexpr std::string_view question_changed = "question_changed";
inline constexpr std::string_view risky = "risky";
inline constexpr std::string_view settings_failed = "settings_failed";
inline constexpr std::string_view settings_not_saved = "settings_not_saved";
inline constexpr std::string_view setup_failed = "setup_failed";
inline constexpr std::string_view several_answers = "several_answers";
inline constexpr std::string_view stale = "stale";
inline constexpr std::string_view submit_not_shown = "submit_not_shown";
inline constexpr std::string_view talk_off = "talk_off";
inline constexpr std::string_view talk_refused = "talk_refused";
inline constexpr std::string_view tick_not_shown = "tick_not_shown";
inline constexpr std::string_view typing_not_shown = "typing_not_shown";
inline constexpr std::string_view unknown_method = "unknown_method";
inline constexpr std::string_view unknown_model = "unknown_model";
inline constexpr std::string_view unsure = "unsure";

}  // namespace failure_code
