/*
 * Sends notices, messages and reminders down one path, `show`, which starts notify-send or writes
 * a log line.
 */
#include "vornkit/attention/desktop_notifier.h"

#include "base/utf8/utf8.h"

namespace VornKit {

// The path is searched once, here, so the choice between desktop and log holds for the object's
// lifetime.
DesktopNotifier::DesktopNotifier(const VornShared::Environment& environment, std::shared_ptr<Launcher> launcher,
                                 Log log)
    : program_(onPath(environment, "notify-send")),
      launcher_(std::move(launcher)),
      log_(std::move(log)),
      environment_(environment) {}

// Only steps holding a `Notice` do anything. The agent serves as the id, so its later notice
// carries the same replacement hint.
void DesktopNotifier::apply(const std::vector<NoticeStep>& steps) {
  for (const auto& step : steps)
    if (const auto* notice = std::get_if<Notice>(&step.step)) show(notice->title, notice->body, notice->agent);
}

void DesktopNotifier::tell(const std::string& title, const std::string& body, const std::string& id,
                           const std::optional<std::string>&) {
  show(title, body, id);
}

void DesktopNotifier::remind(const std::string& title, const std::string& body, const std::string& id,
                             const std::optional<std::string>&) {
  show(title, body, id);
}

void DesktopNotifier::show(const std::string& title, const std::string& body, const std::string& id) {
  // Titles and bodies carry what agents drew: no terminal codes go on.
  std::string shownTitle = utf8::without_controls(title), shownBody = utf8::without_controls(body);
  if (!program_) return log_("notification: " + shownTitle + ": " + shownBody);
  // The "--" ends the options, so a title that begins with a dash is still taken as text. Each
  // value is its own argument.
  Launch launch{.program = *program_,
                .arguments = {"--app-name=Vorn", "--hint=string:x-canonical-private-synchronous:" + id, "--",
                              shownTitle, shownBody},
                .environment = environment_};
  // The child's callback does nothing: only a failure to start falls back to the log, not a later
  // failure of the program.
  if (auto started = launcher_->launch(launch, [](const std::shared_ptr<Child>&) {}); !started)
    log_("notification: " + shownTitle + ": " + shownBody + " (notify-send didn't start: " + started.error() + ")");
}

}  // namespace VornKit
