// The two small tools for a person at a terminal: `wendle agents` lists
// the agents of their own pane server, `wendle stop-terminals` stops the
// service's own instance. Each returns the process's exit status.
#pragma once

namespace wendle {

int agents();
int stop_terminals();

}  // namespace wendle
