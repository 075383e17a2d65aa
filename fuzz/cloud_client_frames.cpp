// Frames from the cloud machine's room as the Mac's client takes them:
// each line of the input is one relay frame, handed to `on_relay` of a
// client whose vault links it to a room with fixed keys, and read again
// as an event's data.
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/json/read.h"
#include "cloud/client/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto vault = std::make_unique<cloud::store::MemoryVault>();
  cloud::store::Vault held{1, "ZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGQ=", std::nullopt};
  held.machine = cloud::store::MachineLink{"0123456789abcdef0123456789abcdef",
                                           "fW0zM6pG6vZq7v0B3J4YwX1n2f3Yy8Y0s9rLk3Y5j2U=",
                                           "http://127.0.0.1:9",
                                           "d1",
                                           "t",
                                           1,
                                           0};
  (void)vault->save(held);
  cloud::client::Client client(std::move(vault));
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    auto end = input.find('\n');
    auto line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    auto frame = json::parse(line);
    if (!frame) continue;
    (void)client.on_relay(*frame);
    if (frame->is_object() && frame->contains("op") && (*frame)["op"].is_string())
      client.on_event((*frame)["op"].get<std::string>(), frame->value("data", nlohmann::json()));
  }
  (void)client.take_unstarted_backs();
  return 0;
}
