// Starting the service's threads. None is ever joined; one that can't be
// created ends the process, as nothing sensible is left to do then.
#pragma once

#include <functional>

namespace threads {

// Runs `body` on a new detached thread; when the system refuses a thread,
// writes "failed to spawn thread: {error}" and aborts.
void spawn(std::function<void()> body);

}  // namespace threads
