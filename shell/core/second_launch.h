// A later launch as the running instance reads it. On Windows the payload is the working
// directory, "|", the arguments joined with "|", and a zero byte, encoded by the launch that
// hands over and decoded by the running instance. On Linux the bus carries the folder and the
// arguments as byte strings (shell/gtk/hand_over.cc); here they are only checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell::core {

inline constexpr std::uintptr_t kSecondLaunchTag = 1542;

// How long a later launch waits for the running instance to take its hand-over. One that
// answers does so at once, even from a dialog; past this it is taken as hung.
inline constexpr std::chrono::milliseconds kHandOverTimeLimit{10000};

// The log line of a launch that ends because the running instance (process `pid`, 0 when not
// known) did not take its hand-over within `limit`; `why` is the system's word for it, if any.
std::string hand_over_not_taken_line(std::uint64_t pid, std::chrono::milliseconds limit,
                                     std::string_view why);

struct SecondLaunch {
    std::string cwd;
    std::vector<std::string> args;
    // The log line when what arrived holds a zero byte before its end: the shell cannot tell
    // what the other launch meant, so cwd and args are left empty. Empty otherwise.
    std::string fault;
};

// Bytes to send, the terminating zero included.
std::string encode_second_launch(std::string_view cwd, const std::vector<std::string>& args);

// Reads at most size bytes, up to the first zero byte among them; invalid UTF-8 becomes
// U+FFFD. A null buffer or size 0 is an empty payload; bytes after the zero are not read, as
// the format has it (the text ends at its zero byte).
SecondLaunch decode_second_launch(const std::uint8_t* data, std::size_t size);

// The Linux hand-over: the folder and the arguments as byte strings, each ended by at most one
// zero byte, kept byte for byte. A zero byte anywhere else is a fault.
SecondLaunch second_launch_from_bytes(std::string_view cwd,
                                      const std::vector<std::string_view>& args);

} // namespace shell::core
