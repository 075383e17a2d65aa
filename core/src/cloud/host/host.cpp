#include "cloud/host/host.h"

namespace cloud::host {

std::optional<std::string> run() { return "This build of wendle can't run as the cloud host yet."; }

}  // namespace cloud::host
