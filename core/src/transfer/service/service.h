// The transfer service's client. The service never sees a plain file: it
// hands out slots (part addresses at which a sealed file is stored or
// fetched in parts) and deletes what was collected. Requests to the service
// carry the credential; the part addresses are called without it, and only
// when they are HTTPS (or plain HTTP to a loopback host).
//
// A `Service` holds only its four settings and is used from one thread at
// a time. An upload adds one thread per try of a part; that thread talks to
// the caller's thread only through a channel of byte counts, and the
// caller's thread alone touches the reporter. The parts of one upload or
// download share one kept connection, used by one try at a time.
//
//   transfer::service::Service service(base, /*cloud=*/false, [] { return bearer(); });
//   auto slots = service.create(sealed_size, std::nullopt, std::nullopt);
//   service.upload(*slots, sealed_path, reporter);
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/http.h"
#include "base/json/decode.h"
#include "transfer/transfer.h"

namespace transfer::service {

// The largest file any packer seals: a 1 GiB archive sealed. A download
// announced larger is refused before a byte is written.
inline constexpr uint64_t most_download = 1'074'004'017;

struct Part {
  uint64_t n = 0;
  uint64_t size = 0;
  std::string url;
};

struct Slots {
  std::string transfer_id;
  std::optional<uint64_t> size;
  uint64_t part_size = 0;
  std::vector<Part> parts;
  uint64_t expires_at = 0;
};

inline auto json_record(const Part*) {
  return json::record("Part", json::required("n", &Part::n), json::required("size", &Part::size),
                      json::required("url", &Part::url));
}
inline auto json_record(const Slots*) {
  return json::record("Slots", json::required("transfer_id", &Slots::transfer_id), json::field("size", &Slots::size),
                      json::required("part_size", &Slots::part_size), json::required("parts", &Slots::parts),
                      json::field("expires_at", &Slots::expires_at));
}

// 1 to 64 ASCII hexadecimal digits.
bool transfer_id_ok(std::string_view id);
// 1 to 80 of digits, lower-case letters, "A" to "F" and ":".
bool slot_ok(std::string_view slot);

// A reply read as slots, its transfer identifier checked.
Result<Slots> slots_of(const nlohmann::json& value);
// An object reply: "object_id" stands for "transfer_id".
Result<Slots> object_slots(nlohmann::json value);
// The parts follow each other from 0, each at `part_size` × n, add up to
// `size`, and every address is one we may call.
Done check_parts(const Slots& slots, uint64_t size);
// What a refusing reply of the service means: its "error" word first,
// then its status.
Refused service_refusal(unsigned status, const nlohmann::json& reply);
// What a part address's status means: 403 and 404 "expired", else "network".
Refused part_refusal(unsigned status);

class Service {
 public:
  // The Authorization header's value, or why there is none.
  using Credential = std::function<Result<std::string>()>;
  using Fresh = std::function<Result<Slots>()>;
  static constexpr std::chrono::seconds request_limit{30};
  static constexpr std::chrono::seconds part_limit{1800};

  // `cloud`: this instance runs on the cloud machine (its paths differ).
  Service(std::string base, bool cloud, Credential credential);
  // Certificates to trust instead of the system's (loopback stand-ins).
  void trust(fs::path certificates) { trust_ = std::move(certificates); }

  Result<Slots> create(uint64_t size, const std::optional<std::string>& project,
                       const std::optional<std::string>& transfer_id);
  Result<Slots> fetch(std::string_view transfer_id);
  Done delete_transfer(std::string_view transfer_id);
  Result<Slots> create_object(std::string_view slot, std::string_view kind, uint64_t size);
  Result<nlohmann::json> object_done(std::string_view object_id);
  Done delete_slot(std::string_view slot);
  Done delete_object(std::string_view object_id);

  // Stores the sealed file in the slots' parts; a part that fails three
  // times is tried three more times in fresh slots.
  Done upload(const Slots& slots, const fs::path& sealed, Reporter& reporter);
  Done upload_with(const Slots& slots, const fs::path& sealed, Reporter& reporter, const Fresh& fresh);
  // Writes every part into one file; its byte count.
  Result<uint64_t> download(const Slots& slots, const fs::path& path, Reporter& reporter);

  // One request to the service: the reply's JSON value on 2xx.
  Result<nlohmann::json> call(std::string_view method, const std::string& address,
                              const std::optional<nlohmann::json>& body);

  const std::string& base() const { return base_; }

 private:
  std::string transfers() const;
  Done put_part(const Part& part, uint64_t part_size, const fs::path& sealed, Reporter& reporter,
                std::shared_ptr<http::Connection>& connection);

  std::string base_;
  bool cloud_;
  Credential credential_;
  std::optional<fs::path> trust_;
};

}  // namespace transfer::service
