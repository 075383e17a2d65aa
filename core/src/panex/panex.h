// The pane-server client: the handles of the two pane servers the service
// drives (panex/flocket.h), one function per verb
// (panex/verbs.h), the socket and its event stream (panex/socket.h,
// panex/events.h), the records of its replies (panex/records.h), its
// failures (panex/error.h) and the service's own instance
// (panex/server.h). Holds no lock: every call is bounded by a time limit
// and may run on any thread.
#pragma once

#include "panex/error.h"
#include "panex/events.h"
#include "panex/flocket.h"
#include "panex/records.h"
#include "panex/server.h"
#include "panex/socket.h"
#include "panex/verbs.h"
