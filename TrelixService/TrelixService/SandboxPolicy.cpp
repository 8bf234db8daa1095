#include "TrelixService/SandboxPolicy.h"

#include "TrelixService/ServiceLog.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace trelix {
namespace {

using orvane::posix::SandboxRules;

// Programs and shared libraries (/lib and the like are links into /usr on
// current systems; each is resolved to what it names).
const std::vector<std::string> systemPrograms{"/usr",   "/bin",   "/sbin",  "/lib",
                                              "/lib32", "/lib64", "/libx32"};

// What the FFmpeg tools and the C library read of /etc: the loader's cache,
// name resolution, time zone, and the TLS certificates and settings.
const std::vector<std::string> systemSettings{
    "/etc/ld.so.cache",   "/etc/ld.so.preload", "/etc/localtime",
    "/etc/nsswitch.conf", "/etc/resolv.conf",   "/etc/hosts",
    "/etc/host.conf",     "/etc/gai.conf",      "/etc/services",
    "/etc/protocols",     "/etc/ssl",           "/etc/ca-certificates",
    "/etc/pki",           "/etc/gnutls",        "/etc/crypto-policies"};

// Devices and kernel facts the tools' libraries look up: randomness, the
// processors and memory nodes, the kinds of file system. (What a program
// reads of its own /proc folder is out of reach for FFmpeg's drivers, which
// the task starts after its domain was made; they do without.)
const std::vector<std::string> systemDevices{"/dev/urandom",
                                             "/dev/random",
                                             "/dev/zero",
                                             "/sys/devices/system/cpu",
                                             "/sys/devices/system/node",
                                             "/proc/filesystems"};

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The bundle that holds an executable of the service folder
// (<bundle>/libexec/TrelixService/<program>), else the executable's folder.
std::string bundleOf(const std::string& executable) {
    const std::string folder = parentOf(executable);
    const std::string serviceFolder = "/libexec/TrelixService";
    if (folder.size() > serviceFolder.size() &&
        folder.compare(folder.size() - serviceFolder.size(), serviceFolder.size(), serviceFolder) ==
            0)
        return folder.substr(0, folder.size() - serviceFolder.size());
    return folder;
}

std::string ownExecutable() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& items) {
    to.insert(to.end(), items.begin(), items.end());
}

} // namespace

int sandboxABI() {
    static const int abi = [] {
        const int offered = orvane::posix::landlockABI();
        if (offered == 0)
            serviceLog("TrelixService.sandbox->none (kernel without Landlock)");
        return offered;
    }();
    return abi;
}

SandboxRules taskSandboxRules(const std::string& taskExecutable,
                              const std::vector<std::string>& scratchFolders) {
    SandboxRules rules;
    rules.scope = SandboxRules::Scope::everything;
    rules.executable = systemPrograms;
    rules.executable.push_back(bundleOf(taskExecutable));
    rules.executable.push_back(parentOf(taskExecutable));
    rules.readable = systemSettings;
    append(rules.readable, systemDevices);
    rules.writable = scratchFolders;
    rules.writable.push_back("/dev/null");
    rules.ownProcessFolder = true;
    rules.isolateProcesses = true;
    return rules;
}

SandboxRules serviceSandboxRules(const std::string& serviceExecutable,
                                 const std::string& taskExecutable,
                                 const std::string& scratchRoot) {
    SandboxRules rules;
    rules.scope = SandboxRules::Scope::entries;
    rules.executable = systemPrograms;
    for (const auto& program : {serviceExecutable, taskExecutable}) {
        if (program.empty())
            continue;
        rules.executable.push_back(bundleOf(program));
        rules.executable.push_back(parentOf(program));
    }
    // Every task lists its own descriptors under /proc, and what it reads of
    // /etc and /sys lies in folders.
    rules.listable = {"/proc", "/etc", "/sys/devices/system/cpu", "/sys/devices/system/node"};
    if (!scratchRoot.empty())
        rules.writable.push_back(scratchRoot);
    rules.ownProcessFolder = true;
    return rules;
}

int confineService(const std::string& taskExecutable, const std::string& scratchRoot) {
    if (sandboxABI() == 0)
        return 0;
    const auto sandbox = orvane::posix::Sandbox::prepare(
        serviceSandboxRules(ownExecutable(), taskExecutable, scratchRoot));
    if (const int error = sandbox.enter()) {
        serviceLog("TrelixService.sandbox->not entered (%s)", std::strerror(error));
        return 0;
    }
    return sandbox.abi();
}

} // namespace trelix
