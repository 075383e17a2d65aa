// What one spoken sentence asks for. The app's speech recogniser turns the
// person's words into text; `Speaking` reads it, in English and French
// alike, as an answer to an agent's question, a typed reply, ticks or the
// submission of a form, a message to an agent, or a request for nobody in
// particular. It holds no state: every operation is a pure function of its
// arguments, safe on any thread (its word tables are built once).
//
//   auto said = Speaking::command("Hey Vorn, tell web app yes", model.rows(), model.selection.get());
//   if (auto* a = std::get_if<VoiceCommand::answer>(&said.value)) ...
#pragma once

#include "vornshared/models/entry.h"
#include "vornshared/models/question.h"
#include "vornshared/models/task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

struct VoiceCommand {
  // Pick the answer choice with this key; `label` as the entry gave it.
  struct answer {
    std::string agent;
    std::int64_t key = 0;
    std::string label;
    bool operator==(const answer&) const = default;
  };
  // Type `text` into the question's typed choice with this key.
  struct typed {
    std::string agent;
    std::int64_t key = 0;
    std::string text;
    bool operator==(const typed&) const = default;
  };
  // Tick these choices of a form, in the order spoken.
  struct ticks {
    std::string agent;
    std::vector<std::int64_t> keys;
    bool operator==(const ticks&) const = default;
  };
  struct submit {
    std::string agent;
    bool operator==(const submit&) const = default;
  };
  struct message {
    std::string agent;
    std::string text;
    bool operator==(const message&) const = default;
  };
  // Addressed to nobody.
  struct request {
    std::string text;
    bool operator==(const request&) const = default;
  };
  // The agent was named, but nothing said fits its question.
  struct unmatched {
    std::string agent;
    bool operator==(const unmatched&) const = default;
  };
  struct nothing {
    bool operator==(const nothing&) const = default;
  };

  std::variant<answer, typed, ticks, submit, message, request, unmatched, nothing> value;
  bool operator==(const VoiceCommand&) const = default;
};

struct Speaking {
  static constexpr std::string_view needsKeyWords = "This one needs a key press.";
  static constexpr std::size_t vocabularyLimit = 100;

  struct Addressed {
    std::optional<VornShared::Entry> entry;
    std::string rest;
  };

  // A fresh utterance; `focus` is the id of the entry shown, if any.
  static VoiceCommand command(std::string_view text, const std::vector<VornShared::Entry>& entries,
                              const std::optional<std::string>& focus);
  // Drops the wake phrase, lead-in and agent name off the front.
  static Addressed address(std::string_view text, const std::vector<VornShared::Entry>& entries);
  // More words to the entry already talked to; naming another agent doesn't redirect them.
  static VoiceCommand followUp(std::string_view text, const VornShared::Entry& to,
                               const std::vector<VornShared::Entry>& entries);
  static bool isGo(std::string_view text);
  // Answering with this choice must be done with a key, not the voice.
  static bool needsKeyPress(const VornShared::Question& question, std::int64_t key);
  // Custom words for the recogniser: names of agents, projects, task folders and files.
  static std::vector<std::string> vocabulary(const std::vector<VornShared::Entry>& entries,
                                             const std::vector<VornShared::TaskRecap>& tasks,
                                             const std::vector<std::string>& files);

  // ---- the steps, for the tests ----
  // Lower case, every character but letters, numbers and "'" a space, single spaces, trimmed.
  static std::string folded(std::string_view text);
  // How many leading characters of `text` spell `phrase` (with the "," and ":" after it).
  static std::size_t spelledLength(std::string_view phrase, std::string_view text);
  // `said` read as what `entry` waits for; `message` is what a message would say.
  static VoiceCommand command(std::string_view said, const VornShared::Entry& entry, std::string_view message);
  static std::optional<VornShared::Choice> choice(std::string_view text, const std::vector<VornShared::Choice>& among);
  static std::vector<std::int64_t> ticks(std::string_view text, const std::vector<VornShared::Choice>& among);
  // 1 to 9 spoken in a folded text: "3", "the third", "option three", "deuxième option".
  static std::optional<std::int64_t> number(std::string_view folded);
  static void addWord(std::string_view word, std::vector<std::string>& words);
};

}  // namespace VornKit
