/*
 * Finds out whether the graphics driver decodes VP9 and AV1 by opening a render node, loading
 * libva at run time and querying the driver's profiles and entry points. A stage that fails ends
 * the probe with a default HardwareDecodeSupport, in which both codecs are no.
 * PlatformHardwareDecode runs the probe once on a worker thread and shares its result through one
 * static future: decodes() looks at it without waiting, while settled() blocks until it is there.
 */
#include "Platform/HardwareDecode/VideoDecodeProbe.h"

#include "Posix/SharedObject.h"

#include <va/va.h>
#include <va/va_drm.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// The kernel numbers render nodes from 128; 64 minors are theirs.
constexpr int firstRenderMinor = 128;
constexpr int lastRenderMinor = 191;

// The number of a render node's name ("renderD129" → 129), none for any
// other name.
std::optional<int> renderNodeNumber(const std::string& name) {
    constexpr std::string_view prefix = "renderD";
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    int number = 0;
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(begin, end, number);
    // The whole rest of the name must be a number in range: "renderD128x" stops before the end,
    // and "renderD1" parses but lies below 128.
    if (error != std::errc() || stop != end || number < firstRenderMinor ||
        number > lastRenderMinor)
        return std::nullopt;
    return number;
}

// Uses the error_code overloads, which do not throw on a directory error: a missing folder gives
// an empty list, and a failure midway keeps the nodes found so far.
std::vector<std::filesystem::path> renderNodes(const std::filesystem::path& folder) {
    std::vector<std::pair<int, std::filesystem::path>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (const auto number = renderNodeNumber(entry->path().filename().string()))
            found.emplace_back(*number, entry->path());
    // A directory is read in no particular order. The pairs compare by number first, so renderD128
    // comes before renderD129.
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> nodes;
    for (auto& [number, path] : found)
        nodes.push_back(std::move(path));
    return nodes;
}

// Owns one descriptor. A move leaves -1 behind, which the destructor skips, so the descriptor is
// closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The first node that opens as a character device; a file standing in a
// node's place is no device to hand to a driver.
std::optional<FileDescriptor> openFirstRenderNode(const std::filesystem::path& folder) {
    for (const std::filesystem::path& node : renderNodes(folder)) {
        // O_CLOEXEC keeps the descriptor out of programs the process starts. A node that does not
        // open, for lack of permission for instance, is passed over for the next one.
        FileDescriptor fd(::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0)
            continue;
        struct stat status {};
        // Checks the open descriptor rather than the path, so what is tested is what the driver
        // gets. The wrapper closes a rejected one on continue.
        if (::fstat(fd.get(), &status) != 0 || !S_ISCHR(status.st_mode))
            continue;
        return std::optional<FileDescriptor>(std::move(fd));
    }
    return std::nullopt;
}

// libva, opened only where a render node opens: most machines without one
// never load it, and none loads it before the window is up.
struct VaLibrary {
    // decltype only reads the declarations in the libva headers, so the pointers have the right
    // types without the program linking against the libraries.
    decltype(&::vaGetDisplayDRM) getDisplayDRM = nullptr;
    decltype(&::vaSetErrorCallback) setErrorCallback = nullptr;
    decltype(&::vaSetInfoCallback) setInfoCallback = nullptr;
    decltype(&::vaInitialize) initialize = nullptr;
    decltype(&::vaTerminate) terminate = nullptr;
    decltype(&::vaMaxNumProfiles) maxNumProfiles = nullptr;
    decltype(&::vaQueryConfigProfiles) queryConfigProfiles = nullptr;
    decltype(&::vaMaxNumEntrypoints) maxNumEntrypoints = nullptr;
    decltype(&::vaQueryConfigEntrypoints) queryConfigEntrypoints = nullptr;

    // None when either library cannot be opened or lacks a function.
    static const VaLibrary* load() {
        // Loading is tried once per process; a failure is remembered as none and not tried again.
        static const std::optional<VaLibrary> functions = opened();
        return functions ? &*functions : nullptr;
    }

private:
    static std::optional<VaLibrary> opened() {
        try {
            // Static, so that the libraries outlive this call: the pointers resolved below lead
            // into them.
            static const posix::SharedObject core("libva.so.2");
            static const posix::SharedObject drm("libva-drm.so.2");
            VaLibrary functions;
            drm.resolve(functions.getDisplayDRM, "vaGetDisplayDRM");
            core.resolve(functions.setErrorCallback, "vaSetErrorCallback");
            core.resolve(functions.setInfoCallback, "vaSetInfoCallback");
            core.resolve(functions.initialize, "vaInitialize");
            core.resolve(functions.terminate, "vaTerminate");
            core.resolve(functions.maxNumProfiles, "vaMaxNumProfiles");
            core.resolve(functions.queryConfigProfiles, "vaQueryConfigProfiles");
            core.resolve(functions.maxNumEntrypoints, "vaMaxNumEntrypoints");
            core.resolve(functions.queryConfigEntrypoints, "vaQueryConfigEntrypoints");
            return functions;
        } catch (const std::runtime_error&) {
            // The table is returned only after the last resolve, so a caller never sees one that
            // was filled partway.
            return std::nullopt;
        }
    }
};

// A VA-API display for the span of one probe. It does not own the descriptor, which must stay open
// until the destructor has called vaTerminate.
class VaDisplay {
public:
    VaDisplay(const VaLibrary& va, int fd) : va_(va), display_(va.getDisplayDRM(fd)) {
        if (!display_)
            return;
        // libva writes its chatter to the process's standard streams
        // unless told otherwise; a failed probe is an answer, not a message.
        va_.setErrorCallback(display_, nullptr, nullptr);
        va_.setInfoCallback(display_, nullptr, nullptr);
        int major = 0, minor = 0;
        // vaInitialize requires the version outputs; they are not used further.
        initialized_ = va_.initialize(display_, &major, &minor) == VA_STATUS_SUCCESS;
    }
    ~VaDisplay() {
        if (initialized_)
            va_.terminate(display_);
    }
    VaDisplay(const VaDisplay&) = delete;
    VaDisplay& operator=(const VaDisplay&) = delete;

    bool usable() const { return initialized_; }

    std::vector<VAProfile> profiles() const {
        // The query needs a buffer of the maximum size and reports how many entries it filled. The
        // max keeps a negative answer from turning into a huge unsigned size.
        std::vector<VAProfile> list(static_cast<std::size_t>(std::max(va_.maxNumProfiles(display_), 0)));
        int count = 0;
        if (list.empty() || va_.queryConfigProfiles(display_, list.data(), &count) != VA_STATUS_SUCCESS)
            return {};
        // Keeps only the filled entries: a buffer of 20 with a count of 12 shrinks to 12. The
        // clamp holds a count outside the buffer to its bounds.
        list.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(list.size()))));
        return list;
    }

    // A profile counts when it can be decoded (the VLD entry point), not
    // merely encoded, which some drivers offer for VP9 alone.
    bool decodes(VAProfile profile) const {
        std::vector<VAEntrypoint> entrypoints(
            static_cast<std::size_t>(std::max(va_.maxNumEntrypoints(display_), 0)));
        int count = 0;
        if (entrypoints.empty() ||
            va_.queryConfigEntrypoints(display_, profile, entrypoints.data(), &count) !=
                VA_STATUS_SUCCESS)
            return false;
        // The search ends at the reported count, since entries beyond it were not filled by the
        // driver.
        const auto end = entrypoints.begin() +
                         std::clamp(count, 0, static_cast<int>(entrypoints.size()));
        return std::find(entrypoints.begin(), end, VAEntrypointVLD) != end;
    }

private:
    const VaLibrary& va_;
    VADisplay display_;
    bool initialized_ = false;
};

// The first caller starts the thread, and callers arriving meanwhile wait only for the future to
// be set up, not for the probe. A future from std::async waits for its task when its last
// reference goes, so a process that ends early still waits for the probe.
std::shared_future<HardwareDecodeSupport>& probe() {
    // Written once, by the probe itself; the answer never changes in a run.
    static std::shared_future<HardwareDecodeSupport> answer =
        std::async(std::launch::async, [] { return probeHardwareDecode(); }).share();
    return answer;
}

} // namespace

bool HardwareDecodeSupport::decodes(std::string_view codecType) const {
    if (codecType == "vp09")
        return vp9;
    if (codecType == "av01")
        return av1;
    return false;
}

HardwareDecodeSupport probeHardwareDecode(const std::filesystem::path& deviceFolder) {
    // Declared before the display and therefore destroyed after it, so the node is still open
    // while vaTerminate runs.
    const std::optional<FileDescriptor> node = openFirstRenderNode(deviceFolder);
    if (!node)
        return {};
    const VaLibrary* va = VaLibrary::load();
    if (!va)
        return {};
    const VaDisplay display(*va, node->get());
    if (!display.usable())
        return {};
    HardwareDecodeSupport support;
    // A profile the driver does not list leaves its field false. A listed one must also have the
    // decoding entry point, so a driver that only encodes VP9 answers no.
    for (const VAProfile profile : display.profiles()) {
        if (profile == VAProfileVP9Profile0)
            support.vp9 = display.decodes(profile);
        else if (profile == VAProfileAV1Profile0)
            support.av1 = display.decodes(profile);
    }
    return support;
}

void PlatformHardwareDecode::startProbe() {
    probe();
}

bool PlatformHardwareDecode::decodes(std::string_view codecType) {
    const std::shared_future<HardwareDecodeSupport>& answer = probe();
    // A wait of zero only reads the state. It can become ready because the probe was started with
    // launch::async; a deferred task would run only once someone waited for it.
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    return answer.get().decodes(codecType);
}

HardwareDecodeSupport PlatformHardwareDecode::settled() {
    // When nothing has started the probe yet, this call starts it and waits for its full length.
    return probe().get();
}

} // namespace orvane
