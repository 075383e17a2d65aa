// The terminal stand-in's cloud face over the app model: the status line
// said whenever the read status changes, the keeper's newest notice, and
// "cloud", which lists the status, the month's hours, the set-up stage,
// the welcome's step, the agents' sign-ins, the projects, the marks and
// what leaving would move, the transfers, phones and notices, then the
// actions by name; "cloud <action> [words]" runs one, and some show a page
// (the welcome, an agent's mark, a sign-in, a warning before deleting, the
// simulated machine). The link is the service's, or with --fake-cloud the
// simulated machine. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include "vornkit/app_model/app_model.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace VornApp {

// "Di duver: ready · paired · 2 projects · 1 going · 3 marks", and the sign-in while one runs.
std::string cloudLine(const VornKit::CloudStatus& status);
// The status and all it holds, line by line, then the actions.
std::vector<std::string> cloudListing(const VornKit::AppModel& model);
// "Notice: …" for the keeper's latest notice when it isn't the one `told`
// names, which it then names; none otherwise.
std::optional<std::string> newCloudNotice(const VornKit::CloudModel& cloud, std::optional<std::string>& told);
// The cloud's rows of the command table.
std::span<const Command> cloudCommands();

}  // namespace VornApp
