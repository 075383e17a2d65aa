// Agents editing the same files, as the app shows them: which overlaps were
// already announced (once each in the model's life), what one agent is to
// be told, and the texts of the warnings.
#pragma once

#include "vornshared/models/inbox_list.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornKit {

struct OverlapWatch {
  std::set<std::string> told;  // ids announced; it only grows

  // The overlaps not announced yet, in order; they count as announced now.
  std::vector<VornShared::Overlap> newly(const std::vector<VornShared::Overlap>& overlaps);
  bool operator==(const OverlapWatch&) const = default;
};

// The first agent of the overlap other than `name`; the name itself when there is none.
std::string other(const VornShared::Overlap& overlap, const std::string& name);
// The words prepared to ask that agent to wait.
std::optional<std::string> words(const VornShared::Overlap& overlap, const std::string& name);

namespace OverlapWords {

std::string line(const VornShared::Overlap& overlap);
std::string paths(const VornShared::Overlap& overlap);
std::string tag(const std::string& name);
std::string card(const VornShared::Overlap& overlap, const std::string& name);
std::string open(const std::string& name);
std::string askToWait(const std::string& name);
std::string asked(const std::string& name);
std::string sendTo(const std::string& name);
// "Hide this warning", looked up the first time.
const std::string& hide();

}  // namespace OverlapWords
}  // namespace VornKit
