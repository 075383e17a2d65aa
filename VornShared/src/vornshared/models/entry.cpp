/*
 * Joins an origin's word and the target into an id.
 */
#include "vornshared/models/entry.h"

namespace VornShared {

std::string Entry::id() const { return std::string(rawValue(origin)) + ":" + target; }

}  // namespace VornShared
