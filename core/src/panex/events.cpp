#include "panex/events.h"

#include "base/json/read.h"
#include "panex/socket.h"

namespace panex::socket {
namespace {

nlohmann::json subscriptions(const std::vector<std::string>& pane_ids, Later later) {
  auto list = nlohmann::json::array();
  for (const auto& id : pane_ids) {
    list.push_back({{"pane_id", id}, {"type", "pane.agent_status_changed"}});
    list.push_back({{"pane_id", id}, {"type", "pane.agent_detected"}});
  }
  if (later == Later::covered) {
    list.push_back({{"type", "pane.agent_status_changed"}});
    list.push_back({{"type", "pane.agent_detected"}});
  }
  return list;
}

}  // namespace

std::expected<Events, Error> Events::subscribe(const std::filesystem::path& socket_path,
                                               const std::vector<std::string>& pane_ids,
                                               std::optional<std::chrono::milliseconds> read_timeout,
                                               std::chrono::milliseconds ack_limit, Later later) {
  auto io = [](const LineSocket::Fault& f) { return std::unexpected(Error::io(f.text())); };
  auto s = LineSocket::connect(socket_path, ack_limit);
  if (!s) return io(s.error());
  if (auto r = s->set_read_limit(read_timeout.value_or(ack_limit)); !r) return io(r.error());
  auto request =
      request_line("inbox:events.subscribe", "events.subscribe", {{"subscriptions", subscriptions(pane_ids, later)}});
  if (auto w = s->write_line(request); !w) return io(w.error());
  auto line = s->read_line();
  if (!line) return io(line.error());
  if (auto ack = decode<nlohmann::json>(*line); !ack) return std::unexpected(ack.error());
  if (auto r = s->set_read_limit(read_timeout); !r) return io(r.error());
  return Events(std::move(*s), read_timeout);
}

Next Events::next_change(std::optional<std::chrono::milliseconds> within) {
  if (const auto limit = within ? within : read_timeout_; limit != limit_) {
    if (!socket_.set_read_limit(limit)) return Ended{};
    limit_ = limit;
  }
  for (;;) {
    auto line = socket_.read_line();
    if (!line) return line.error().timed_out() ? Next{Quiet{}} : Next{Ended{}};
    if (line->empty()) return Ended{};
    auto envelope = json::read<EventEnvelope>(*line);
    if (!envelope) continue;
    if (envelope->event != "pane.agent_detected" && envelope->event != "pane.agent_status_changed") continue;
    auto change = json::decode<StatusChange>(envelope->data);
    if (change) return std::move(*change);
  }
}

}  // namespace panex::socket
