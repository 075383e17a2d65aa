// The app's reading of the cloud machine's status and of the replies to
// leaving, goodbye, a sign-in and a send, and what it derives from a
// status it read: what is going, who is signing in, where a folder went,
// and the sentences made from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vornkit/cloud/cloud_auto_words.h"
#include "vornkit/cloud/cloud_words.h"
#include "vornkit/cloud_kit/cloud_kit.h"

namespace {

template <class T>
void decodes(const VornShared::Json& value) {
  (void)VornShared::decode<T>(value);
}

// Every sentence about the machine and its marks, from whatever the status holds.
void says(const VornKit::CloudStatus& status) {
  namespace Words = VornKit::CloudWords;
  const VornShared::Date now{};
  (void)Words::machineDetail(status, now);
  (void)Words::signIn("claude", status);
  if (status.hours) {
    (void)Words::hours(*status.hours);
    (void)VornKit::CloudAutoWords::hoursLeft(*status.hours);
  }
  for (const auto& project : status.projects) (void)Words::project(project);
  for (const auto& transfer : status.transfers) (void)Words::transfer(transfer);
  for (const auto& mark : status.marks) {
    (void)VornKit::CloudAutoWords::row(mark, now);
    (void)VornKit::CloudAutoWords::detail(mark, VornKit::CloudAway::Gate::ok, now);
  }
  if (status.away)
    for (const auto& notice : status.away->notices) (void)VornKit::CloudAutoWords::notice(notice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = VornShared::Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return 0;
  if (auto status = VornShared::decode<VornKit::CloudStatus>(value)) {
    (void)status->usable();
    for (const auto& transfer : status->going()) (void)transfer.fraction();
    (void)status->signingIn("claude");
    (void)status->signedIn("codex");
    (void)status->project("/home/ann/site", "/home/ann");
    for (const auto& mark : status->marks) {
      (void)mark.place();
      (void)mark.freshAt();
    }
    (void)VornKit::CloudAutoRules::movers({}, status->marks);
    says(*status);
  }
  decodes<VornKit::CloudLeaving>(value);
  decodes<VornKit::CloudGoodbye>(value);
  decodes<VornKit::CloudSignIn>(value);
  decodes<VornKit::CloudAgentMark>(value);
  decodes<VornKit::CloudAway>(value);
  decodes<VornKit::CoreCloud::TransferID>(value);
  return 0;
}
