// Landlock, the kernel's file-system sandbox that an unprivileged process
// puts on itself; it holds across fork and exec for everything the process
// starts afterwards, and a process can only ever narrow it further. Best
// effort: on a kernel without Landlock nothing is confined, and the
// privilege and core-dump limits still apply.
#pragma once

#include "Posix/UniqueFd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::posix {

// The Landlock ABI version this kernel offers, asked once per process; 0
// when it has none (a kernel before 5.13, or Landlock left out at boot).
int landlockABI();

// What a domain allows. Each path is a file or a folder with everything
// beneath it; a path that does not exist is left out.
struct SandboxRules {
    enum class Scope {
        // Opening files for reading or writing, executing, listing folders,
        // creating, removing and renaming entries: everything but what is
        // named below is refused.
        everything,
        // All of it except opening an existing file for reading or writing.
        // For a process that receives files at run time that its children
        // reopen by their /dev/fd path: a domain can never be widened once
        // it is in force, and a child is held to its parent's domain too.
        entries,
    };
    Scope scope = Scope::everything;
    std::vector<std::string> executable; // read and execute (programs, libraries)
    std::vector<std::string> readable;   // read files and list folders
    std::vector<std::string> listable;   // list folders only
    std::vector<std::string> writable;   // read, write, create, remove and rename
    // Open files, each reachable again by its own path (/dev/fd/N) in the
    // way it was opened: read, or read and write. Descriptors of pipes and
    // sockets need no rule and are skipped.
    std::vector<int> descriptors;
    // /proc/self of the confined process (its own descriptors, limits and
    // memory map), readable; added when the domain is entered, since only
    // then is that process known.
    bool ownProcessFolder = false;
    // Also refuse signals to processes outside the domain and connections
    // to abstract Unix sockets (Landlock ABI 6 and later).
    bool isolateProcesses = false;
};

// A ruleset prepared ahead of use, so that entering it between fork and
// exec takes nothing but system calls. Meant for one process: entering adds
// that process's own /proc folder to the ruleset.
class Sandbox {
public:
    // Builds the ruleset with the rights the running kernel knows (rights of
    // newer ABIs are dropped). Without Landlock the result confines nothing.
    static Sandbox prepare(const SandboxRules& rules);

    // The ABI whose rights the ruleset uses; 0 when it confines nothing.
    int abi() const { return abi_; }

    // Puts the calling thread under the domain: no new privileges, no core
    // dumps, then the ruleset. Only async-signal-safe system calls, so it may
    // run in a child between fork and exec; in a running program, call it
    // before any other thread starts (threads started later inherit it).
    // Returns 0, or the error number of the step that failed.
    int enter() const noexcept;

private:
    UniqueFd ruleset_;
    int abi_ = 0;
    std::uint64_t ownProcessFolderRights_ = 0;
};

} // namespace orvane::posix
