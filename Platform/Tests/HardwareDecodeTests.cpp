// The hardware-decode query through libva: every way of finding no usable
// render node answers no without an error, and the machine's own answer is
// read once, off the calling thread.
#include "Platform/HardwareDecode/VideoDecodeProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace orvane;

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("ORVANE_TEST_SCRATCH");
        path_ = std::filesystem::path(base ? base : "/tmp") /
                ("dri-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int next_ = 0;
    std::filesystem::path path_;
};

} // namespace

TEST(HardwareDecode, NoUsableRenderNodeAnswersNo) {
    struct Case {
        const char* name;
        void (*lay)(const std::filesystem::path& folder);
    };
    const Case cases[] = {
        {"no device folder", [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder);
         }},
        {"an empty device folder", [](const std::filesystem::path&) {}},
        // A file in a node's place is never handed to a driver.
        {"a plain file named as a node", [](const std::filesystem::path& folder) {
             std::ofstream(folder / "renderD128") << "not a device";
         }},
        // A character device that is no DRM node: libva finds no driver.
        {"a device that is no render node", [](const std::filesystem::path& folder) {
             std::filesystem::create_symlink("/dev/null", folder / "renderD128");
         }},
        {"only a primary node", [](const std::filesystem::path& folder) {
             std::filesystem::create_symlink("/dev/null", folder / "card0");
         }},
        {"names beyond the render nodes", [](const std::filesystem::path& folder) {
             std::filesystem::create_symlink("/dev/null", folder / "renderD64");
             std::filesystem::create_symlink("/dev/null", folder / "renderD192");
             std::filesystem::create_symlink("/dev/null", folder / "renderD128x");
         }},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        c.lay(folder.path());
        // A failed probe is an answer: libva's own messages stay unwritten.
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const HardwareDecodeSupport support = probeHardwareDecode(folder.path());
        const std::string written =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(support, HardwareDecodeSupport{}) << c.name;
        EXPECT_EQ(written, "") << c.name;
    }
}

TEST(HardwareDecode, TheAnswerNamesCodecsByTheirFourCharacterType) {
    struct Case {
        HardwareDecodeSupport support;
        const char* codec;
        bool decodes;
    };
    const Case cases[] = {
        {{.vp9 = true, .av1 = false}, "vp09", true}, {{.vp9 = true, .av1 = false}, "av01", false},
        {{.vp9 = false, .av1 = true}, "av01", true}, {{.vp9 = true, .av1 = true}, "avc1", false},
        {{.vp9 = true, .av1 = true}, "vp9", false},  {{}, "vp09", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.support.decodes(c.codec), c.decodes) << c.codec;
}

// This machine and CI have no render node: the probe ends and answers no,
// to every thread alike.
TEST(HardwareDecode, WithoutRenderNodesTheMachineAnswersNo) {
    if (std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "this machine has render nodes; its answer is its own";
    PlatformHardwareDecode::startProbe();
    EXPECT_FALSE(PlatformHardwareDecode::decodes("av01"));
    EXPECT_EQ(PlatformHardwareDecode::settled(), HardwareDecodeSupport{});
    std::thread other([] { EXPECT_EQ(PlatformHardwareDecode::settled(), HardwareDecodeSupport{}); });
    other.join();
    EXPECT_FALSE(PlatformHardwareDecode::decodes("vp09"));
    EXPECT_FALSE(PlatformHardwareDecode::decodes("av01"));
}
