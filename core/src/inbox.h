// The inbox of agents and their waiting questions, shared under "inbox
// lock". Only its shell exists so far: the service and its threads hold it
// from start-up on, and the entries and their rules fill it in later.
#pragma once

namespace inbox {

class Inbox {};

}  // namespace inbox
