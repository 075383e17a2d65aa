// Every failure of a pane-server call, by command line or by socket, and
// the sentence each one shows to the person.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

namespace panex {

struct Error {
  // The program couldn't be started or waited for, or the socket couldn't
  // be connected, written or read.
  struct Io {
    std::string error;  // the system's own text, "No such file or directory"
  };
  // The pane server answered with an error object.
  struct Refused {
    std::string code;
    std::string message;
  };
  // A failure told by a text of our own or by the server's plain output.
  struct Failed {
    std::string text;
  };
  // The reply isn't the JSON that was expected.
  struct Reply {
    std::string error;
  };

  std::variant<Io, Refused, Failed, Reply> kind;

  static Error io(std::string error) { return {Io{std::move(error)}}; }
  static Error io_errno(int error);
  static Error refused(std::string code, std::string message) { return {Refused{std::move(code), std::move(message)}}; }
  static Error failed(std::string text) { return {Failed{std::move(text)}}; }
  static Error reply(std::string error) { return {Reply{std::move(error)}}; }

  std::string text() const;

  // Refused with exactly this code.
  bool refused_with(std::string_view code) const;
  // The program isn't there to run.
  bool not_found() const;
};

// A pane server that didn't answer within our time limit.
Error timed_out(std::chrono::milliseconds limit);

// Refusal of every verb on a flocket whose agents run outside the pane server.
Error elsewhere_refusal();

}  // namespace panex
