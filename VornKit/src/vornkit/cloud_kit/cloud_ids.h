// The small values the app's cloud side shares besides the status: how
// agents, tasks and folders of the cloud machine are told apart, the agent
// kinds that run there, what a send starts from, what carrying an inbox
// agent on to the machine takes, a paired phone's keys for the machine's
// room (the Mac room's records) and the refusal the cloud link raises
// itself. Plain values, any thread.
#pragma once

#include "vornshared/models/entry.h"
#include "vornshared/models/task.h"
#include "vornshared/room/cloud_phone_room.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornKit {

using VornShared::CloudPhoneKeys;
using VornShared::CloudRoomPhone;

namespace CloudIDs {
// The start of every cloud agent's inbox target and cloud task's id.
inline constexpr std::string_view prefix = "cloud:";
// The folder of the cloud machine that holds one folder per project.
inline constexpr std::string_view workspace = "/workspace/";

bool isCloud(std::string_view text);
// The project a folder of the cloud machine belongs to.
std::optional<std::string> project(const std::optional<std::string>& folder);
// The task runs on the cloud machine.
bool inCloud(const VornShared::TaskRecap& recap);
// The cloud project the task runs in; none for a task of this Mac.
std::optional<std::string> cloudProject(const VornShared::TaskRecap& recap);
// The project a cloud agent works in: its own, else its folder's there; none for an agent of this Mac.
std::optional<std::string> cloudProject(const VornShared::Entry& entry);
}  // namespace CloudIDs

namespace CloudKinds {
inline constexpr std::array<std::string_view, 2> all{"claude", "codex"};
}

// What a send to the cloud machine starts from.
struct CloudSource {
  struct project {
    std::string name;  // already on the machine
    bool operator==(const project&) const = default;
  };
  struct folder {
    std::string path;  // of this Mac
    bool operator==(const folder&) const = default;
  };
  struct files {
    std::vector<std::string> paths;  // of this Mac
    bool operator==(const files&) const = default;
  };

  std::variant<project, folder, files> value;

  // The name the work is known by on the machine.
  std::string projectName() const;
  // Something must first be sent from this Mac.
  bool sends() const { return !std::holds_alternative<project>(value); }
  std::vector<std::string> paths() const;
  bool operator==(const CloudSource&) const = default;
};

// An inbox agent's work carried on to the cloud machine.
struct CloudContinue {
  std::string target;
  std::string folder;  // empty when not known
  std::string kind;
  std::string title;
  std::string request;
  std::optional<std::string> lastSaid;
  std::string project;

  static CloudContinue from(const VornShared::Entry& entry);
  bool operator==(const CloudContinue&) const = default;
};

// A request the cloud link refuses itself, with a sentence for the person.
struct CloudRefused {
  std::string message;
  const std::string& errorDescription() const { return message; }
  bool operator==(const CloudRefused&) const = default;
};

}  // namespace VornKit
