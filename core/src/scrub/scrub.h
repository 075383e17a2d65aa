// Not built yet: the redaction of secrets and home folders from text bound
// for the AI service. Until it is, every text is withheld whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "router/router.h"

namespace scrub {

std::string text(std::string_view text);
std::vector<router::Folder> folders(const std::vector<router::Folder>& folders);
std::vector<router::AgentView> agents(const std::vector<router::AgentView>& agents);

}  // namespace scrub
