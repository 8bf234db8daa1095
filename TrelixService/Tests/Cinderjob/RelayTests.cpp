// The frame writer, the non-blocking read, the pipe relay, the argument
// vector and the descriptor rewrite.
#include "Cinderjob/FileDescriptorArguments.h"
#include "Cinderjob/PipeConnector.h"
#include "Support/ArgumentArray.h"
#include "Support/PipeFraming.h"
#include "Support/PipePolling.h"
#include "TaskTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace cinderjob {
namespace {

using testing::decodeFrames;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------
// Frames

TEST(CinderjobPipeFraming, LengthBounds) {
    // A frame is a four-byte big-endian length followed by the payload. The explicit count of 5 is
    // needed because the expected text starts with zero bytes, where a plain C string would end.
    EXPECT_EQ(trelix::PipeFraming::frame("x"), std::string("\x00\x00\x00\x01x", 5));
    EXPECT_EQ(trelix::PipeFraming::frame(""), std::nullopt);

    // The limit itself still fits: its prefix reads 04 00 00 00, which is 0x4000000 bytes. One
    // byte more yields no frame at all, just as an empty payload does.
    std::string largest(trelix::PipeFraming::maximumPayloadSize, 'a');
    const auto frame = trelix::PipeFraming::frame(largest);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->substr(0, 4), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(frame->size(), largest.size() + 4);
    largest.push_back('a');
    EXPECT_EQ(trelix::PipeFraming::frame(largest), std::nullopt);

    // 0x010203 is 66051 bytes. Its length bytes all differ, so a swapped or shifted byte in the
    // prefix cannot go unnoticed, as it could with the round sizes above.
    const auto medium = trelix::PipeFraming::frame(std::string(0x010203, 'b'));
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->substr(0, 4), std::string("\x00\x01\x02\x03", 4));
}

// ---------------------------------------------------------------------------
// Non-blocking read

TEST(CinderjobPipePolling, ReadsWhatIsThereWithoutBlocking) {
    const auto pipe = trelix::makePipe();
    // The flags are compared again after the reads, because a descriptor left in non-blocking mode
    // would change how later readers of the same pipe behave.
    const int flagsBefore = fcntl(pipe.read.get(), F_GETFL);
    EXPECT_EQ(trelix::PipePolling::availableData(pipe.read.get(), 0), std::nullopt);
    ASSERT_EQ(write(pipe.write.get(), "abc", 3), 3);
    EXPECT_EQ(trelix::PipePolling::availableData(pipe.read.get(), 0), "abc");
    EXPECT_EQ(fcntl(pipe.read.get(), F_GETFL), flagsBefore);

    // With the writer gone the answer is an empty string, while an open but idle pipe gives
    // nullopt. Callers need that difference to tell the end of input from nothing yet.
    auto closed = trelix::makePipe();
    closed.write.reset();
    EXPECT_EQ(trelix::PipePolling::availableData(closed.read.get(), 0.5), "");
}

// ---------------------------------------------------------------------------
// The relay

// A handler that declines chunks starting with "drop" and otherwise puts the
// chunk in brackets, so tests can see where the relay cut.
OutputHandlerType bracketing() {
    OutputHandlerType type;
    type.payload = [](std::string_view chunk) -> std::optional<std::string> {
        if (chunk.substr(0, 4) == "drop") {
            return std::nullopt;
        }
        return "[" + std::string(chunk) + "]";
    };
    return type;
}

// Runs a connector over a pipe the test writes into and collects the frames
// it produces.
class RelayHarness {
public:
    RelayHarness(PipeConnector::RelayMode mode, std::optional<OutputHandlerType> handler)
        : input_(trelix::makePipe()), output_(trelix::makePipe()),
          connector_(std::move(input_.read), output_.write.get(), mode, std::move(handler)) {}

    // The write blocks once the pipe is full, so a large send returns only after the connector has
    // drained most of it. A failed assertion leaves this function but not the test that called it.
    void send(const std::string& bytes) {
        ASSERT_EQ(write(input_.write.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Gives the relay time to handle what was sent before more arrives.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    // Closes the input, flushes and gives everything written.
    std::string finish() {
        // The order matters. Closing the input lets the relay see its end, flush() then completes
        // the output, and closing the last write end lets the read loop below stop instead of
        // blocking. Nothing drains the output before flush() returns, so a test must keep it
        // smaller than the pipe's capacity.
        input_.write.reset();
        connector_.flush();
        output_.write.reset();
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = read(output_.read.get(), buffer, sizeof buffer)) > 0;) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }
    // Good for one call per harness, since finish() closes both write ends. A stream that does not
    // decode fails the test and yields an empty list.
    std::vector<std::string> frames() {
        const auto frames = decodeFrames(finish());
        EXPECT_TRUE(frames);
        return frames.value_or(std::vector<std::string>{});
    }

private:
    trelix::PipePair input_;
    trelix::PipePair output_;
    // Declared after both pipes because its initializer takes descriptors from them. For the same
    // reason it is destroyed before them.
    PipeConnector connector_;
};

TEST(CinderjobPipeConnector, LineModeCutsAtNewlinesAndDropsEmptyLines) {
    RelayHarness relay(PipeConnector::RelayMode::line, bracketing());
    // The empty second line yields no frame, and "sec" has to wait for the "ond" of the next send.
    // The tail without a newline comes out only once the input has ended.
    relay.send("first\n\nsec");
    RelayHarness::settle();
    relay.send("ond\ndrop me\nlast without newline");
    EXPECT_THAT(relay.frames(), ElementsAre("[first\n]", "[second\n]", "[last without newline]"));
}

TEST(CinderjobPipeConnector, TerminatorModeCutsProgressBlocks) {
    RelayHarness relay(PipeConnector::RelayMode::terminators,
                       OutputHandlerType{bracketing().payload, {"continue\n", "end\n"}});
    // The cut falls right after a terminator and the terminator stays in its chunk, so the
    // newlines inside a block do not split it and "b=2" opens the second one.
    relay.send("a=1\nprogress=continue\nb=2\nprogress=continue\nc=3\nprogress=end\n");
    EXPECT_THAT(relay.frames(), ElementsAre("[a=1\nprogress=continue\n]",
                                            "[b=2\nprogress=continue\n]", "[c=3\nprogress=end\n]"));
}

TEST(CinderjobPipeConnector, EndModeWritesTheWholeOutputOnceAtFlush) {
    RelayHarness relay(PipeConnector::RelayMode::end, std::nullopt);
    // Two separate sends still make one frame, and without a handler the bytes pass through
    // unchanged.
    relay.send("{\"a\":");
    RelayHarness::settle();
    relay.send("1}\n");
    EXPECT_THAT(relay.frames(), ElementsAre("{\"a\":1}\n"));

    // No output means no frame, not a frame of length zero, which decodeFrames would refuse. A
    // handler that declines the whole output has the same result.
    RelayHarness silent(PipeConnector::RelayMode::end, std::nullopt);
    EXPECT_EQ(silent.finish(), "");

    RelayHarness declined(PipeConnector::RelayMode::end, bracketing());
    declined.send("drop all of it");
    EXPECT_EQ(declined.finish(), "");
}

TEST(CinderjobPipeConnector, AChunkLargerThanAFrameIsLetGoAndTheNextOneArrives) {
    // One byte over the limit before any brackets are added, so the chunk is too large on its own.
    const std::string oversized(trelix::PipeFraming::maximumPayloadSize + 1, 'a');
    const OutputHandlerType blocks{bracketing().payload, {"continue\n", "end\n"}};
    struct Case {
        const char* what;
        PipeConnector::RelayMode mode;
        std::optional<OutputHandlerType> handler;
        std::vector<std::string> sends;
        std::vector<std::string> frames;
    };
    // In each case the second send has to find the relay in step again. For the line, the leading
    // newline ends the oversized one and "after" is relayed. For the block, "progress=cont" and
    // "inue" arrive apart, so the end of the discarded bytes must still count when looking for the
    // terminator. At end mode there is no later chunk, so "more" does not bring anything out.
    const std::vector<Case> cases{
        {"a line",
         PipeConnector::RelayMode::line,
         bracketing(),
         {"first\n" + oversized, "\nafter\n"},
         {"[first\n]", "[after\n]"}},
        {"a block whose terminator straddles two reads",
         PipeConnector::RelayMode::terminators,
         blocks,
         {"a=1\nprogress=continue\n" + oversized + "progress=cont", "inue\nb=2\nprogress=end\n"},
         {"[a=1\nprogress=continue\n]", "[b=2\nprogress=end\n]"}},
        {"the whole output", PipeConnector::RelayMode::end, std::nullopt, {oversized, "more"}, {}},
    };
    for (const auto& c : cases) {
        RelayHarness relay(c.mode, c.handler);
        for (const auto& bytes : c.sends) {
            relay.send(bytes);
            // The pause keeps the sends apart, so the split inside the terminator reaches the
            // connector as two reads.
            RelayHarness::settle();
        }
        EXPECT_EQ(relay.frames(), c.frames) << c.what;
    }
}

TEST(CinderjobPipeConnector, RawCaptureWritesChunksUnframed) {
    // Set before the connector is built and removed once finish() has returned, so that later
    // tests in this process get frames again.
    setenv("CINDERJOB_CAPTURE_RAW", "", 1);
    RelayHarness relay(PipeConnector::RelayMode::line, bracketing());
    relay.send("one\n\ndrop is not dropped\n");
    const auto written = relay.finish();
    unsetenv("CINDERJOB_CAPTURE_RAW");
    // Empty lines are still dropped, but there is neither a length prefix nor a bracket, and the
    // line starting with "drop" survives because the handler has no say.
    EXPECT_EQ(written, "one\ndrop is not dropped\n");
}

TEST(CinderjobPipeConnector, FramesOfConcurrentConnectorsNeverInterleave) {
    // Frames far larger than a pipe's atomic write size, from two relays
    // into one destination read slowly.
    auto output = trelix::makePipe();
    auto in1 = trelix::makePipe();
    auto in2 = trelix::makePipe();
    {
        PipeConnector first(std::move(in1.read), output.write.get(), PipeConnector::RelayMode::line,
                            bracketing());
        PipeConnector second(std::move(in2.read), output.write.get(),
                             PipeConnector::RelayMode::line, bracketing());
        std::string collected;
        // The reader has to run before the writers start: ten frames of 200007 bytes are about 2
        // MB, far more than a pipe holds, and the relays would otherwise stall.
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t n; (n = read(output.read.get(), buffer, sizeof buffer)) > 0;) {
                collected.append(buffer, static_cast<std::size_t>(n));
            }
        });
        // Each relay uses one letter of its own, so a frame with bytes of both matches neither
        // expected text below.
        const std::string lineA(200000, 'a');
        const std::string lineB(200000, 'b');
        std::thread writerA([&] {
            for (int i = 0; i < 5; ++i) {
                ASSERT_EQ(write(in1.write.get(), (lineA + "\n").data(), lineA.size() + 1),
                          static_cast<ssize_t>(lineA.size() + 1));
            }
            in1.write.reset();
        });
        std::thread writerB([&] {
            for (int i = 0; i < 5; ++i) {
                ASSERT_EQ(write(in2.write.get(), (lineB + "\n").data(), lineB.size() + 1),
                          static_cast<ssize_t>(lineB.size() + 1));
            }
            in2.write.reset();
        });
        writerA.join();
        writerB.join();
        // Both relays must be done before the shared write end is closed, and that close is what
        // ends the reader. After the join, the collected bytes can be read without a lock.
        first.flush();
        second.flush();
        output.write.reset();
        reader.join();
        const auto frames = decodeFrames(collected);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), 10u);
        for (const auto& frame : *frames) {
            EXPECT_TRUE(frame == "[" + lineA + "\n]" || frame == "[" + lineB + "\n]");
        }
    }
}

// ---------------------------------------------------------------------------
// Argument vector and descriptor rewrite

TEST(CinderjobCStringArray, NullTerminatedCopies) {
    // Covers text outside ASCII and an empty argument, which must keep its place. The count leaves
    // out the closing null pointer, which sits at index 4.
    const std::vector<std::string> texts{"ffmpeg", "-i", "caf\xC3\xA9", ""};
    const trelix::CStringArray array(texts);
    ASSERT_EQ(array.count(), 4);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(array.vector()[i], texts[i].c_str());
    }
    EXPECT_EQ(array.vector()[4], nullptr);
    // The zero byte inside the five characters would cut the argument to "-vf" for whoever reads
    // it as a C string, so it is refused.
    EXPECT_THROW(trelix::CStringArray({std::string("-vf\0x", 5)}), std::invalid_argument);
}

TEST(CinderjobFileDescriptorArguments, Rewrite) {
    struct Case {
        std::vector<std::string> in;
        std::optional<std::vector<std::string>> out;
    };
    // A "-fd N" pair is removed and its number goes to the next "fd:", which becomes
    // file:/dev/fd/N. A later pair replaces an unused one, so 12 wins over 10, and it serves a
    // single "fd:": the second stays as it was. A value that is missing, empty, negative or not a
    // number rejects the whole vector.
    const std::vector<Case> cases{
        {{"-y", "-fd", "10", "-i", "fd:", "-c", "copy", "-f", "mp4", "-fd", "11", "fd:"},
         std::vector<std::string>{"-y", "-i", "file:/dev/fd/10", "-c", "copy", "-f", "mp4",
                                  "file:/dev/fd/11"}},
        {{"-i", "fd:"}, std::vector<std::string>{"-i", "fd:"}},
        {{"-fd", "10", "-fd", "12", "fd:", "fd:"},
         std::vector<std::string>{"file:/dev/fd/12", "fd:"}},
        {{"-i", "pipe:10", "out.mp4"}, std::vector<std::string>{"-i", "pipe:10", "out.mp4"}},
        {{"-fd", "../../etc/passwd", "-i", "fd:"}, std::nullopt},
        {{"-fd", "-1", "fd:"}, std::nullopt},
        {{"-fd", ""}, std::nullopt},
        {{"-i", "x", "-fd"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewriteFileDescriptorArguments(c.in), c.out) << ::testing::PrintToString(c.in);
    }
}

} // namespace
} // namespace cinderjob
