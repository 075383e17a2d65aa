// The notification sink of the app on Linux: each notice goes to the
// desktop through `notify-send` when it is on the path, else it becomes one
// log line. The desktop can't withdraw a notice from the command line, so a
// removal only forgets the agent's notice; a new one for the same agent
// asks the desktop to replace the old one. Actions are not offered: the
// person answers in the app.
#pragma once

#include "vornkit/attention/notifying.h"
#include "vornkit/core_link/child_process.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VornKit {

class DesktopNotifier final : public Notifying {
 public:
  using Log = std::function<void(const std::string&)>;

  // `environment` gives the PATH searched for notify-send.
  DesktopNotifier(const VornShared::Environment& environment, std::shared_ptr<Launcher> launcher, Log log);

  void apply(const std::vector<NoticeStep>& steps) override;
  bool notifies() const override { return true; }
  void tell(const std::string& title, const std::string& body, const std::string& id,
            const std::optional<std::string>& agent) override;
  void remind(const std::string& title, const std::string& body, const std::string& id,
              const std::optional<std::string>& task) override;

  // The notify-send found on the path, if any.
  const std::optional<std::string>& program() const { return program_; }

 private:
  void show(const std::string& title, const std::string& body, const std::string& id);

  std::optional<std::string> program_;
  std::shared_ptr<Launcher> launcher_;
  Log log_;
  VornShared::Environment environment_;
};

}  // namespace VornKit
