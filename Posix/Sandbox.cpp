#include "Posix/Sandbox.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::posix {
namespace {

// The system headers may predate the kernel: the rights and fields that
// came after the first two ABI versions are spelled out here, with the
// values the kernel's interface fixes for them.
constexpr std::uint64_t fsExecute = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t fsWriteFile = LANDLOCK_ACCESS_FS_WRITE_FILE;
constexpr std::uint64_t fsReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
constexpr std::uint64_t fsReadDir = LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t fsRemoveDir = LANDLOCK_ACCESS_FS_REMOVE_DIR;
constexpr std::uint64_t fsRemoveFile = LANDLOCK_ACCESS_FS_REMOVE_FILE;
constexpr std::uint64_t fsMakeChar = LANDLOCK_ACCESS_FS_MAKE_CHAR;
constexpr std::uint64_t fsMakeDir = LANDLOCK_ACCESS_FS_MAKE_DIR;
constexpr std::uint64_t fsMakeReg = LANDLOCK_ACCESS_FS_MAKE_REG;
constexpr std::uint64_t fsMakeSock = LANDLOCK_ACCESS_FS_MAKE_SOCK;
constexpr std::uint64_t fsMakeFifo = LANDLOCK_ACCESS_FS_MAKE_FIFO;
constexpr std::uint64_t fsMakeBlock = LANDLOCK_ACCESS_FS_MAKE_BLOCK;
constexpr std::uint64_t fsMakeSym = LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr std::uint64_t fsRefer = 1ULL << 13;                // ABI 2
constexpr std::uint64_t fsTruncate = 1ULL << 14;             // ABI 3
constexpr std::uint64_t fsIoctlDev = 1ULL << 15;             // ABI 5
constexpr std::uint64_t scopeAbstractUnixSocket = 1ULL << 0; // ABI 6
constexpr std::uint64_t scopeSignal = 1ULL << 1;             // ABI 6
constexpr unsigned createRulesetVersion = 1U << 0;
constexpr int rulePathBeneath = 1;

// The ruleset attribute as of ABI 6. A kernel that knows fewer fields takes
// the longer record as long as the fields it does not know are zero.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

// The rule record is packed in the kernel's interface.
struct __attribute__((packed)) PathBeneathAttributes {
    std::uint64_t allowedAccess = 0;
    std::int32_t parentFd = -1;
};

// Every file-system right the kernel of that ABI knows.
constexpr std::uint64_t fsRightsOf(int abi) {
    std::uint64_t rights = fsExecute | fsWriteFile | fsReadFile | fsReadDir | fsRemoveDir |
                           fsRemoveFile | fsMakeChar | fsMakeDir | fsMakeReg | fsMakeSock |
                           fsMakeFifo | fsMakeBlock | fsMakeSym;
    if (abi >= 2)
        rights |= fsRefer;
    if (abi >= 3)
        rights |= fsTruncate;
    if (abi >= 5)
        rights |= fsIoctlDev;
    return rights;
}

// The rights that make sense on a file rather than a folder.
constexpr std::uint64_t fileRights = fsExecute | fsWriteFile | fsReadFile | fsTruncate | fsIoctlDev;

// Creating, removing and renaming entries: what the entries scope confines
// besides execution and listing.
constexpr std::uint64_t entryRights = fsRemoveDir | fsRemoveFile | fsMakeChar | fsMakeDir |
                                      fsMakeReg | fsMakeSock | fsMakeFifo | fsMakeBlock |
                                      fsMakeSym | fsRefer;

constexpr std::uint64_t readRights = fsReadFile | fsReadDir;
constexpr std::uint64_t executeRights = readRights | fsExecute;
// Writing covers ordinary files and folders only: no devices, sockets,
// pipes or links are made.
constexpr std::uint64_t writeRights = readRights | fsWriteFile | fsTruncate | fsRemoveDir |
                                      fsRemoveFile | fsMakeDir | fsMakeReg | fsRefer;

int probeABI() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

int addRule(int ruleset, int target, std::uint64_t rights) noexcept {
    PathBeneathAttributes rule;
    rule.allowedAccess = rights;
    rule.parentFd = target;
    return static_cast<int>(::syscall(SYS_landlock_add_rule, ruleset, rulePathBeneath, &rule, 0));
}

// Adds a rule for one path, with the rights that fit what it is; a path that
// cannot be opened is left out (it gives no access then).
void addPathRule(int ruleset, const std::string& path, std::uint64_t rights) {
    UniqueFd target(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!target)
        return;
    struct stat info {};
    if (::fstat(target.get(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode))
        rights &= fileRights;
    if (rights != 0)
        addRule(ruleset, target.get(), rights);
}

void addDescriptorRule(int ruleset, int fd, std::uint64_t handled) {
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        return;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return; // reopening these is not a matter of the file system's rules
    // A file handed for writing is also read back (an MP4 writer moves its
    // index to the front that way).
    std::uint64_t rights = fsReadFile;
    if ((flags & O_ACCMODE) != O_RDONLY)
        rights |= fsWriteFile | fsTruncate;
    if ((rights & handled) != 0)
        addRule(ruleset, fd, rights & handled);
}

} // namespace

int landlockABI() {
    static const int abi = probeABI();
    return abi;
}

Sandbox Sandbox::prepare(const SandboxRules& rules) {
    Sandbox sandbox;
    const int abi = landlockABI();
    if (abi == 0)
        return sandbox;

    const std::uint64_t known = fsRightsOf(abi);
    RulesetAttributes attributes;
    attributes.handledAccessFs = rules.scope == SandboxRules::Scope::everything
                                     ? known
                                     : known & (entryRights | fsExecute | fsReadDir);
    if (rules.isolateProcesses && abi >= 6)
        attributes.scoped = scopeAbstractUnixSocket | scopeSignal;
    const std::uint64_t handled = attributes.handledAccessFs;
    sandbox.ruleset_.reset(static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
    if (!sandbox.ruleset_)
        return sandbox;
    const int ruleset = sandbox.ruleset_.get();

    for (const auto& path : rules.executable)
        addPathRule(ruleset, path, executeRights & handled);
    for (const auto& path : rules.readable)
        addPathRule(ruleset, path, readRights & handled);
    for (const auto& path : rules.listable)
        addPathRule(ruleset, path, fsReadDir & handled);
    for (const auto& path : rules.writable)
        addPathRule(ruleset, path, writeRights & handled);
    for (const int fd : rules.descriptors)
        addDescriptorRule(ruleset, fd, handled);
    if (rules.ownProcessFolder)
        sandbox.ownProcessFolderRights_ = readRights & handled;
    sandbox.abi_ = abi;
    return sandbox;
}

int Sandbox::enter() const noexcept {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return errno;
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        return errno;
    if (abi_ == 0)
        return 0;
    if (ownProcessFolderRights_ != 0) {
        const int own = ::open("/proc/self", O_PATH | O_CLOEXEC);
        if (own >= 0) {
            addRule(ruleset_.get(), own, ownProcessFolderRights_);
            ::close(own);
        }
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset_.get(), 0) != 0)
        return errno;
    return 0;
}

} // namespace orvane::posix
