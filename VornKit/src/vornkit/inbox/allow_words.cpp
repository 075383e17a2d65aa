/*
 * Builds the sentences the person reads or hears about standing allowances, waiting reads and
 * refused answers. Functions with one fixed sentence keep it in a static and return it by
 * reference; the others build theirs at each call, L() filling the placeholders in the order of
 * its argument list. The functions share no state, so they can be called in any order.
 */
#include "vornkit/inbox/allow_words.h"

#include "vornshared/words/localized.h"

namespace VornKit::AllowWords {

using VornShared::L;

// The fixed texts are looked up once, on first use, and kept.
const std::string& title() {
  static const std::string text = L("Allow for this session");
  return text;
}

// The sentence follows the kind of request the offer names; a kind other than command or file,
// such as "tool", gets the general one.
std::string under(const VornShared::CanAllow& offer) {
  if (offer.what == "command") return L("Vorn says yes to this same command until this agent stops");
  if (offer.what == "file") return L("Vorn says yes to this same file change until this agent stops");
  return L("Vorn says yes to this same request until this agent stops");
}

std::string allowing(const std::string& thing, const std::string& in) {
  return L("Allowing %@ for this session in %@", {thing, in});
}

std::string allowingHere(const std::string& thing) { return L("Allowing %@ for this session", {thing}); }

// The place comes before the thing here, the reverse of the parameters: allowed("ls", "api") reads
// "Allowed for this session in api: ls".
std::string allowed(const std::string& thing, const std::string& in) {
  return L("Allowed for this session in %@: %@", {in, thing});
}

const std::string& tag() {
  static const std::string text = L("Allowed without asking");
  return text;
}

const std::string& sameAsBefore() {
  static const std::string text = L("Allowed without asking: same as before");
  return text;
}

std::string spoken(const std::string& thing, const std::string& by) {
  return L("%@: allowed without asking, same as before: %@", {by, thing});
}

const std::string& section() {
  static const std::string text = L("Allowed for this session");
  return text;
}

const std::string& note() {
  static const std::string text =
      L("Vorn answers yes to these requests again until this agent stops. Never to anything Risky.");
  return text;
}

// Zero and one have sentences of their own, so the plural form starts at 2.
std::string used(long long count) {
  if (count == 0) return L("Not asked again yet");
  if (count == 1) return L("Allowed without asking once");
  return L("Allowed without asking %lld times", {count});
}

const std::string& revoke() {
  static const std::string text = L("Take back");
  return text;
}

std::string revokeSpoken(const std::string& thing) { return L("Take back %@", {thing}); }

std::string revoked(const std::string& thing) { return L("Taken back: %@. Vorn will ask you again.", {thing}); }

std::string readsLine(long long count) { return L("%lld agents are waiting on reads", {count}); }

std::string allowReads(long long count) { return L("Allow all %lld reads", {count}); }

// The separator goes before each read but the first: two reads give "api: ls · web: cat a". A list
// without reads gives an empty text.
std::string readsList(const std::vector<VornShared::ReadWaiting>& reads) {
  std::string out;
  for (const auto& read : reads) out += (out.empty() ? "" : " · ") + read.target + ": " + read.command;
  return out;
}

std::string readsUnder(const std::vector<VornShared::ReadWaiting>& reads) { return L("Reads: %@", {readsList(reads)}); }

std::string allowingReads(long long count) { return L("Allowing %lld reads", {count}); }

// Both counts matter because the service may take fewer reads than it was given: 3 of 5 says that
// the others changed, 5 of 5 names one number.
std::string readsSent(long long sent, long long of) {
  if (sent == of) return L("Allowed %lld reads", {sent});
  return L("Allowed %lld of %lld reads. The others changed and wait for you.", {sent, of});
}

const Hint& allowHint() {
  static const Hint hint{"A", L("allow this session")};
  return hint;
}

const Hint& readsHint() {
  static const Hint hint{"R", L("allow all reads")};
  return hint;
}

std::string notAsking(const std::string& name) { return L("%@ isn't asking anything now.", {name}); }

std::string notCertain(const std::string& name) {
  return L("%@'s question isn't read for certain: answer it yourself.", {name});
}

std::string notReadForSure(const std::string& name) {
  return L("%@'s question couldn't be read for sure: answer it in its terminal.", {name});
}

std::string severalAtOnce(const std::string& name) {
  return L("%@ asks several questions at once: answer them yourself.", {name});
}

std::string notTheSameAgain(const std::string& name) {
  return L("%@ asks for something that isn't the same again next time: answer it yourself.", {name});
}

std::string tooRisky(const std::string& name, const std::string& reason) {
  return L("%@ asks for something risky (%@): answer it yourself each time.", {name, reason});
}

std::string nothingToAllow(const std::string& name) {
  return L("%@'s question doesn't say what it would do, so there is nothing to allow: answer it yourself.", {name});
}

// The keys come already joined, such as "1, 2, 3", so the person sees which numbers would do.
std::string noSuchChoice(const std::string& name, long long key, const std::string& keys) {
  return L("%@ has no choice %lld: its choices are %@.", {name, key, keys});
}

// The key comes first in the arguments because %lld stands before %@ in the text; swapped, a
// number would meet a text placeholder.
std::string takesWords(const std::string& name, long long key) {
  return L("Choice %lld of %@ takes words: give them after the key.", {key, name});
}

std::string takesNoWords(const std::string& name, long long key) {
  return L("Choice %lld of %@ takes no words.", {key, name});
}

}  // namespace VornKit::AllowWords
