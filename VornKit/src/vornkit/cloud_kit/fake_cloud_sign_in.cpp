// The simulated cloud's sign-ins and marks: a Claude Code sign-in waits for
// a pasted code, a Codex one shows a device code and finishes on the third
// step, a key is taken by its form alone; marks become ready on the next
// step, move when the Mac is left and are held on goodbye.
#include "vornkit/cloud_kit/fake_cloud.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornKit {

using SignState = CloudSignIn::State;
using MarkState = VornShared::EntryMark::State;

namespace {

// The prefixes Anthropic and OpenAI give their API keys.
constexpr std::string_view anthropicKey = "sk-ant-";
constexpr std::string_view openAIKey = "sk-";

std::string longHex(std::int64_t number) { return fmt::format("{:032x}", number); }

// The first ":"-separated piece of the target that isn't empty.
std::string projectOf(const std::string& target) {
  std::size_t start = target.find_first_not_of(':');
  if (start == std::string::npos) return target;
  return target.substr(start, target.find(':', start) - start);
}

}  // namespace

void FakeCloud::writeAgent(const std::string& kind, std::optional<std::string> method) {
  bool signedIn = method.has_value();
  now_.agents[kind] = CloudAgent{true, signedIn, std::move(method), false};
}

CloudAway& FakeCloud::awayWatch() {
  if (!now_.away) now_.away = CloudAway{};
  return *now_.away;
}

bool FakeCloud::counts(const CloudAgentMark& mark) const { return !busy_ || busy_->contains(mark.target); }

// ---- the step's parts ----

void FakeCloud::stepSignIn() {
  if (!now_.signIn || now_.signIn->finished()) return;
  auto& signIn = *now_.signIn;
  ++signInSteps_;
  if (signIn.kind == "codex" && !signIn.code) {
    signIn.state = SignState::waitingForUser;
    signIn.url = std::string(codexDevicePage);
    signIn.code = std::string(codexCode);
    return;
  }
  if (signIn.state == SignState::checking && signIn.kind == "claude") {
    if (pasted_.find("old") != std::string::npos) {
      signIn.state = SignState::failed;
      signIn.reason = "code_refused";
      signIn.message = "Claude didn't accept that code. It may be old or already used. Start the sign-in again.";
    } else if (pasted_.find("wrong") != std::string::npos) {
      signIn.state = SignState::waitingForUser;
      signIn.reason = "wrong_code";
      signIn.message = "That isn't the whole code. Copy all of it from the page, including the # in the middle.";
    } else {
      signIn.state = SignState::done;
      signIn.reason.reset();
      writeAgent(signIn.kind, "subscription");
    }
  } else if (signIn.state == SignState::waitingForUser && signIn.kind == "codex") {
    if (signInSteps_ >= 3) {
      signIn.state = SignState::done;
      writeAgent(signIn.kind, "subscription");
    }
  } else if (signIn.state == SignState::opening && signIn.kind == "claude") {
    signIn.state = SignState::waitingForUser;
    signIn.url = std::string(claudeSignInPage);
  }
}

void FakeCloud::stepMarks() {
  for (auto& mark : now_.marks) {
    if (mark.state != MarkState::sending) continue;
    mark.state = MarkState::ready;
    mark.sent = CloudAgentMark::Sent{nowSeconds()};
  }
}

// ---- sign-in ----

void FakeCloud::signIn(const std::string& kind, CloudDone<CloudSignIn> done) {
  if (auto failure = record("sign_in " + kind)) return done(std::unexpected(CloudFailure(*failure)));
  CloudSignIn started;
  {
    std::lock_guard hold(lock_);
    started = CloudSignIn("j" + std::to_string(nextNumber()), kind, SignState::opening);
    signInSteps_ = 0;
    now_.signIn = started;
  }
  done(std::move(started));
}

void FakeCloud::signInInput(const std::string& job, const std::string& text, CloudDone<void> done) {
  if (auto failure = record("sign_in_input " + job)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    pasted_ = lowercased(text);
    if (now_.signIn && now_.signIn->job == job) {
      now_.signIn->state = SignState::checking;
      now_.signIn->reason.reset();
      now_.signIn->message.reset();
    }
  }
  done({});
}

void FakeCloud::cancelSignIn(const std::string& job, CloudDone<void> done) {
  if (auto failure = record("sign_in_cancel " + job)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    if (now_.signIn && now_.signIn->job == job) now_.signIn->state = SignState::cancelled;
  }
  done({});
}

void FakeCloud::useKey(const std::string& kind, const std::string& key, CloudDone<void> done) {
  if (auto failure = record("sign_in_key " + kind)) return done(std::unexpected(CloudFailure(*failure)));
  bool claude = kind == "claude";
  if (!key.starts_with(claude ? anthropicKey : openAIKey))
    return done(std::unexpected(refusal(
        "bad_key", std::string("That doesn't look like an API key for ") + (claude ? "Claude Code" : "Codex") + ".")));
  {
    std::lock_guard hold(lock_);
    writeAgent(kind, "api_key");
    if (now_.signIn && now_.signIn->kind == kind) now_.signIn.reset();
  }
  done({});
}

void FakeCloud::signOut(const std::string& kind, const std::string& what, CloudDone<void> done) {
  if (auto failure = record("sign_out " + kind + " " + what)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    writeAgent(kind, std::nullopt);
  }
  done({});
}

// ---- marks ----

void FakeCloud::mark(const std::string& target, bool on, CloudDone<void> done) {
  if (auto failure = record("mark " + target + (on ? " true" : " false")))
    return done(std::unexpected(CloudFailure(*failure)));
  std::optional<CloudFailure> refused;
  {
    std::lock_guard hold(lock_);
    auto& marks = now_.marks;
    auto first = std::ranges::find(marks, target, &CloudAgentMark::target);
    if (!on && first != marks.end() && (first->state == MarkState::moving || first->state == MarkState::moved)) {
      refused = refusal("moved", target + " is on Di duver now. Bring it back to Mac to carry on here.");
    } else {
      std::erase_if(marks, [&](const CloudAgentMark& m) { return m.target == target; });
      if (on && marks.size() >= static_cast<std::size_t>(CloudAutoRules::mostMarks)) {
        refused = refusal("too_many_marks", "At most 8 agents can keep going on Di duver.");
      } else if (on) {
        CloudAgentMark made;
        made.markId = longHex(nextNumber());
        made.target = target;
        made.kind = "claude";
        made.project = projectOf(target);
        made.state = MarkState::sending;
        made.markedAt = nowSeconds();
        marks.push_back(std::move(made));
        awayWatch();
      }
    }
  }
  if (refused) return done(std::unexpected(std::move(*refused)));
  done({});
}

void FakeCloud::leaving(const std::optional<std::string>& markId, CloudDone<CloudLeaving> done) {
  if (auto failure = record(markId ? "leaving " + *markId : "leaving"))
    return done(std::unexpected(CloudFailure(*failure)));
  std::optional<CloudLeaving> left;
  {
    std::lock_guard hold(lock_);
    std::vector<CloudAgentMark*> movers;
    for (auto& mark : now_.marks)
      if (mark.state == MarkState::ready && (!markId || mark.markId == *markId) && counts(mark))
        movers.push_back(&mark);
    if (!movers.empty()) {
      auto awayId = longHex(nextNumber());
      auto at = nowSeconds();
      CloudLeaving answer{awayId, {}, {}};
      for (auto* mover : movers) {
        mover->state = MarkState::moved;
        mover->held = VornShared::EntryMark::Held{at, "button"};
        mover->away = VornShared::EntryMark::Away{awayId, at, "button"};
        answer.moving.push_back(mover->markId);
      }
      auto& watch = awayWatch();
      watch.last = CloudAway::Last{awayId, "button", at, "started", answer.moving, {}, std::nullopt};
      CloudAutoNotice notice;
      notice.id = longHex(nextNumber());
      notice.kind = CloudAutoNotice::Kind::moved;
      notice.at = at;
      if (movers.size() == 1) {
        notice.markId = movers.front()->markId;
        notice.name = movers.front()->place();
        notice.message = *notice.name + " moved to Di duver.";
      } else {
        notice.message = std::to_string(movers.size()) + " agents moved to Di duver.";
      }
      watch.notices.push_back(std::move(notice));
      if (now_.machine == CloudStatus::Machine::asleep) now_.machine = CloudStatus::Machine::waking;
      left = std::move(answer);
    }
  }
  if (!left)
    return done(std::unexpected(refusal("no_marks", "No agent would move: none is marked and working or waiting.")));
  done(std::move(*left));
}

void FakeCloud::goodbye(const std::string& reason, CloudDone<CloudGoodbye> done) {
  if (auto failure = record("goodbye " + reason)) return done(std::unexpected(CloudFailure(*failure)));
  CloudGoodbye answer;
  {
    std::lock_guard hold(lock_);
    if (now_.away && now_.away->gate == CloudAway::Gate::over) {
      answer.why = "over_hours";
    } else {
      auto at = nowSeconds();
      for (auto& mark : now_.marks) {
        if (mark.state != MarkState::ready || !counts(mark)) continue;
        mark.state = MarkState::moving;
        mark.held = VornShared::EntryMark::Held{at, "goodbye"};
        answer.held.push_back(mark.markId);
      }
      answer.sent = !answer.held.empty();
      if (!answer.sent) answer.why = "nothing_to_move";
    }
  }
  done(std::move(answer));
}

void FakeCloud::dismissNotice(const std::string& id, CloudDone<void> done) {
  if (auto failure = record("dismiss_notice " + id)) return done(std::unexpected(CloudFailure(*failure)));
  {
    std::lock_guard hold(lock_);
    if (now_.away) std::erase_if(now_.away->notices, [&](const CloudAutoNotice& n) { return n.id == id; });
  }
  done({});
}

}  // namespace VornKit
