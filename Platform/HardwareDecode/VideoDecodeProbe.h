// Whether this machine decodes VP9 and AV1 video in hardware, asked of
// VA-API: the decode profiles (VP9 profile 0, AV1 profile 0) that the driver
// of the first render node that opens offers. No render node, no driver or
// a driver that fails to start all answer no. Qt-free.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvane {

struct HardwareDecodeSupport {
    bool vp9 = false;
    bool av1 = false;

    // The answer for a codec's four-character type ("vp09", "av01"); no for
    // every other type.
    bool decodes(std::string_view codecType) const;
    bool operator==(const HardwareDecodeSupport&) const = default;
};

// Asks the first render node in deviceFolder ("renderD128" … "renderD191",
// the lowest number first) that opens as a character device. Loads the
// node's VA-API driver, so it can take a moment: never on the window's
// thread.
HardwareDecodeSupport probeHardwareDecode(
    const std::filesystem::path& deviceFolder = "/dev/dri");

// The machine's answer, probed once for the process on a worker thread of
// its own, which the first call of any of these starts.
class PlatformHardwareDecode {
public:
    // Starts the probe early (at application start), so that the answer is
    // in before the first video is resolved.
    static void startProbe();
    // Never waits: until the probe has finished, every codec answers no
    // (video then plays with the software decoder's choice of formats).
    static bool decodes(std::string_view codecType);
    // Waits for the probe's answer. Off the window's thread only.
    static HardwareDecodeSupport settled();

    PlatformHardwareDecode() = delete;
};

} // namespace orvane
