// What the service and its task processes may reach of the file system. A
// task runs FFmpeg's demuxers and decoders over bytes from the network, so
// it gets the system's programs and libraries, the bundle, the little of
// /etc that name resolution and TLS read, its own /proc folder, its job's
// scratch folders and the files handed to it, and nothing else; the network
// stays open (it reads streams itself). The service holds every task's
// rights and may, besides, create and remove entries only in its scratch
// root.
#pragma once

#include "Posix/Sandbox.h"

#include <string>
#include <vector>

namespace trelix {

// The Landlock ABI this kernel offers (0 for none); a kernel without
// Landlock is logged once per process, and everything then runs unconfined.
int sandboxABI();

// The domain of one task: taskExecutable is the program started (the bundle
// is found from it), scratchFolders the job's own folders. The handed files
// are added by the spawn (ChildProcess), which knows their descriptors.
orvane::posix::SandboxRules taskSandboxRules(const std::string& taskExecutable,
                                             const std::vector<std::string>& scratchFolders);

// The service's own domain: serviceExecutable is its program, taskExecutable
// the task it starts, scratchRoot the folder of its scratch folders.
orvane::posix::SandboxRules serviceSandboxRules(const std::string& serviceExecutable,
                                                const std::string& taskExecutable,
                                                const std::string& scratchRoot);

// Puts the calling process under its service domain; call before any other
// thread starts. Returns the ABI in force (0 for none).
int confineService(const std::string& taskExecutable, const std::string& scratchRoot);

} // namespace trelix
