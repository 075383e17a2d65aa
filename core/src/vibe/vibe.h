// The Mistral Vibe scan: Vibe does not report its own state, so the service
// reads it from the screens of the panes Vibe runs in and reports it to the
// pane server. Only its interface exists so far: a sweep finds nothing and
// reports nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "panex/error.h"
#include "panex/records.h"

namespace vibe {

// How a sweep reaches the pane server.
class Panes {
 public:
  virtual ~Panes() = default;
  virtual std::expected<std::vector<panex::ListedPane>, panex::Error> list_panes() = 0;
  virtual std::expected<std::vector<panex::ForegroundProcess>, panex::Error> processes(const std::string& pane) = 0;
  // The visible text, ANSI codes kept.
  virtual std::expected<std::string, panex::Error> screen(const std::string& pane) = 0;
  virtual std::expected<void, panex::Error> report(const std::string& pane, panex::AgentState state, uint64_t seq) = 0;
  virtual std::expected<void, panex::Error> release(const std::string& pane, uint64_t seq) = 0;
};

// The panes known to run Vibe, with what was last reported for them.
class Scan {
 public:
  std::expected<void, panex::Error> sweep(Panes&) { return {}; }
};

}  // namespace vibe
