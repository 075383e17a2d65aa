/*
 * Words the review texts and works out which line number a comment belongs to. `ReviewSpot::of`
 * picks the number from the old or the new side of the diff, and `place` later writes that spot
 * out.
 */
#include "vornkit/tasks/review.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;

std::optional<ReviewSpot> ReviewSpot::of(const VornShared::TaskFileDiff::Line& line, const std::string& path) {
  bool removed = line.kind == "removed";
  const auto& number = removed ? line.old : line.new_;
  if (!number) return std::nullopt;
  return ReviewSpot{path, *number, removed};
}

namespace ReviewWords {

std::string count(std::int64_t comments) { return comments == 1 ? L("1 comment") : L("%lld comments", {comments}); }

std::string sendTo(const std::string& agent) { return L("Send to %@", {agent}); }

std::string place(const ReviewSpot& spot) {
  // The wording marks a removed line because its number would point elsewhere in the present file.
  // Other spots read like "src/a.cpp:12".
  if (spot.removed) return L("%@, removed line %lld", {spot.path, spot.line});
  return spot.path + ":" + std::to_string(spot.line);
}

std::string sent(std::int64_t comments, const std::string& agent) {
  return comments == 1 ? L("1 comment sent to %@", {agent}) : L("%lld comments sent to %@", {comments, agent});
}

std::string changed(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    const auto& path = paths.front();
    // One file is shown by its last path component, "src/app/main.cpp" as "main.cpp"; several are
    // only counted.
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return L("%@ changed since you commented, so its comments were taken off. Nothing was sent.", {name});
  }
  return L("%lld files changed since you commented, so their comments were taken off. Nothing was sent.",
           {static_cast<std::int64_t>(paths.size())});
}

std::string dropped(std::int64_t comments) {
  if (comments == 1) return L("This file changed since you commented, so its comment was taken off.");
  return L("This file changed since you commented, so its %lld comments were taken off.", {comments});
}

}  // namespace ReviewWords
}  // namespace VornKit
