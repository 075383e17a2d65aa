// The texts of standing allowances and of allowing several reads at once,
// and why an entry gets no allowance or answer.
#pragma once

#include "vornshared/models/entry.h"
#include "vornshared/models/inbox_list.h"

#include <string>
#include <vector>

namespace VornKit::AllowWords {

// A key and what pressing it does.
struct Hint {
  std::string key;
  std::string does;
};

const std::string& title();
std::string under(const VornShared::CanAllow& offer);
std::string allowing(const std::string& thing, const std::string& in);
std::string allowingHere(const std::string& thing);
std::string allowed(const std::string& thing, const std::string& in);
const std::string& tag();
const std::string& sameAsBefore();
std::string spoken(const std::string& thing, const std::string& by);
const std::string& section();
const std::string& note();
std::string used(long long count);
const std::string& revoke();
std::string revokeSpoken(const std::string& thing);
std::string revoked(const std::string& thing);
std::string readsLine(long long count);
std::string allowReads(long long count);
// Each read's target and command, not looked up.
std::string readsList(const std::vector<VornShared::ReadWaiting>& reads);
std::string readsUnder(const std::vector<VornShared::ReadWaiting>& reads);
std::string allowingReads(long long count);
std::string readsSent(long long sent, long long of);
const Hint& allowHint();
const Hint& readsHint();

// Why an entry gets no standing allowance or no answer, naming its agent.
std::string notAsking(const std::string& name);
std::string notCertain(const std::string& name);
std::string notReadForSure(const std::string& name);
std::string severalAtOnce(const std::string& name);
std::string notTheSameAgain(const std::string& name);
// The risk's reason as the rating gives it.
std::string tooRisky(const std::string& name, const std::string& reason);
std::string nothingToAllow(const std::string& name);
std::string noSuchChoice(const std::string& name, long long key, const std::string& keys);
std::string takesWords(const std::string& name, long long key);
std::string takesNoWords(const std::string& name, long long key);

}  // namespace VornKit::AllowWords
