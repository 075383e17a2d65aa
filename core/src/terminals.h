// The two small tools for a person at a terminal: `wendle agents` lists
// the agents of their own pane server, `wendle stop-terminals` stops the
// service's own instance. Each returns the process's exit status.
#pragma once

#include <string>
#include <vector>

#include "panex/records.h"

namespace wendle {

int agents();
int stop_terminals();

// The table `agents` prints: target, kind and state word per agent.
std::string agents_table(const std::vector<panex::Agent>& agents);
// A screen as `agents` prints it under "{} needs you:".
std::string indented_screen(const std::string& text);

}  // namespace wendle
