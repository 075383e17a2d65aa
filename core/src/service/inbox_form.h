// Forms: "inbox.toggle" ticks or unticks one choice of a question that
// takes several answers, "inbox.submit" sends the form, "inbox.screen"
// reads the agent's screen for the app.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "service/inbox_answer.h"
#include "service/method.h"
#include "service/service.h"

namespace service {

Outcome toggle(Parts& service, const std::string& target, const std::string& question, std::uint8_t key, Source source);
Outcome submit(Parts& service, const std::string& target, const std::string& question);
Outcome screen(Parts& service, const std::string& target);

// The family's rows of the method table.
std::span<const Method> inbox_form_methods();

}  // namespace service
