/*
 * Turns a held answer into the sentences shown for it and the call that sends it. kind() reads the
 * answer's fields, and line(), longLine() and sending() all switch on it, so what the person reads
 * and what goes out agree.
 */
#include "vornkit/inbox/held.h"

#include "vornkit/inbox/allow_words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <mutex>
#include <random>

namespace VornKit {

using VornShared::L;

std::string Held::newId() {
  static std::mutex lock;
  // One generator serves the process, and the lock keeps two threads from drawing at once.
  static std::mt19937_64 bits{std::random_device{}()};
  std::lock_guard guard(lock);
  std::uint64_t high = bits(), low = bits();
  // A version 4 UUID: its version and variant bits set, the rest random.
  high = (high & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  // The top two bits become 10, so the fourth group starts with 8, 9, A or B.
  low = (low & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  return fmt::format("{:08X}-{:04X}-{:04X}-{:04X}-{:012X}", high >> 32, (high >> 16) & 0xffff, high & 0xffff, low >> 48,
                     low & 0xffffffffffffULL);
}

// The first match wins, so the order is a rule: a submission that also has text counts as
// submitting.
Held::Kind Held::kind() const {
  if (reads) return Kind::reads;
  if (allowing) return Kind::allowing;
  if (submitting) return Kind::submitting;
  if (text) return Kind::typed;
  return Kind::choice;
}

std::string Held::line() const {
  switch (kind()) {
    case Kind::reads:
      return AllowWords::allowingReads(static_cast<long long>(reads->size()));
    case Kind::allowing:
      return AllowWords::allowingHere(label);
    case Kind::submitting:
      return L("Submitting %@", {label});
    case Kind::typed:
    case Kind::choice:
      break;
  }
  return L("Sending %lld, %@", {key, label});
}

std::string Held::longLine() const {
  switch (kind()) {
    case Kind::reads:
      return AllowWords::allowingReads(static_cast<long long>(reads->size()));
    case Kind::allowing:
      return AllowWords::allowing(label, name);
    case Kind::submitting:
      return L("Submitting %@ to %@", {label, name});
    case Kind::typed:
    case Kind::choice:
      break;
  }
  return L("Sending %lld, %@ to %@", {key, label, name});
}

// An allowance and a submission go without a key. A typed answer adds its text and falls through
// to the choice, which adds the key; a batch of reads replaces the shared params with one pair of
// target and question per read.
std::pair<std::string, VornShared::CoreClient::Params> sending(const Held& answer) {
  VornShared::CoreClient::Params params{{"target", answer.target}, {"question", answer.question.id}};
  auto byVoice = [&] {
    if (answer.heard) params["source"] = "voice";
  };
  switch (answer.kind()) {
    case Held::Kind::reads: {
      auto questions = VornShared::Json::array();
      for (const auto& read : *answer.reads)
        questions.push_back({{"target", read.target}, {"question", read.question}});
      return {"inbox.allow_reads", {{"questions", questions}}};
    }
    case Held::Kind::allowing:
      return {"allow.add", params};
    case Held::Kind::submitting:
      byVoice();
      return {"inbox.submit", params};
    case Held::Kind::typed:
      params["text"] = *answer.text;
      [[fallthrough]];
    case Held::Kind::choice:
      break;
  }
  params["key"] = answer.key;
  byVoice();
  return {"inbox.answer", params};
}

// A target of "%5" with the title "build" gives "build", without a title "%5".
std::string name(const VornShared::Entry& entry) {
  if (!entry.target.empty() && entry.target.front() != '%') return entry.target;
  return entry.title.value_or(entry.target);
}

}  // namespace VornKit
