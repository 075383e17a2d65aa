// The process table read from /proc in one pass, in place of starting
// `ps`: each process's id, parent, start and command line. Reads are
// bounded (a command line past 64 KiB is cut) and a process that ends
// while the pass reads it is left out. Linux only; elsewhere the table is
// empty and callers keep their own way. Holds no state and no lock.
//
//   for (const auto& p : proc::table()) if (p.ppid == 1) ... p.command ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

struct Entry {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  std::uint64_t started = 0;  // seconds since the Unix epoch
  std::string command;        // the arguments joined by single blanks; "[name]" for a kernel thread
};

// Every process now, by increasing id; none where /proc can't be read.
std::optional<std::vector<Entry>> table();
// The start of one process, seconds since the Unix epoch; none when it
// isn't there or /proc can't be read.
std::optional<std::uint64_t> started(std::uint32_t pid);

// The parent, the process group, its terminal's foreground group (-1
// without a terminal) and the start (in clock ticks after boot) from the
// text of /proc/<pid>/stat; none when it isn't that shape.
struct Stat {
  std::uint32_t ppid = 0;
  std::int64_t pgrp = 0;
  std::int64_t tpgid = -1;
  std::uint64_t start_ticks = 0;
  std::string name;
};
std::optional<Stat> parse_stat(std::string_view text);
// /proc/<pid>/stat read; none when the process isn't there.
std::optional<Stat> stat(std::uint32_t pid);

// The start as `ps -o lstart=` prints it in UTC: "Fri Dec 18 02:21:35 2026".
std::string lstart(std::uint64_t seconds);

}  // namespace proc
