// Relays one pipe of the driver to the task's real standard output or
// standard error: cuts what arrives into chunks by relay mode, turns each
// chunk into a JSON payload with the output handler and writes it as a frame.
#pragma once

#include "Cinderjob/OutputHandler.h"
#include "Support/MutexSynchronized.h"
#include "Support/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cinderjob {

class PipeConnector {
public:
    enum class RelayMode {
        available,   // every arrival is a chunk
        terminators, // up to and including a terminator of the handler type
        line,        // up to and including "\n"; empty lines are dropped
        end,         // the whole buffer, once, at flush
    };

    // Starts relaying readFd (owned) to writeFd (not owned; it must outlive
    // the connector). Without a handler type a chunk is its own payload.
    PipeConnector(trelix::UniqueFd readFd, int writeFd, RelayMode relayMode,
                  std::optional<OutputHandlerType> outputHandlerType);
    ~PipeConnector();
    PipeConnector(const PipeConnector&) = delete;
    PipeConnector& operator=(const PipeConnector&) = delete;

    // The final drain: reads until every writer has closed the pipe (giving up
    // after idleLimit without data), then writes what is left in the buffer.
    void flush();

    // How long flush waits for more data before it stops reading.
    static constexpr std::chrono::milliseconds idleLimit{2000};

private:
    void relay(std::stop_token stop);
    // One read; false once the pipe has reached end of file.
    bool readabilityHandler();
    void appendAvailableDataToBuffer(std::string_view data);
    // A chunk that outgrew the largest frame can never be written: its bytes
    // are let go as they arrive, up to the end of the chunk. Answers what
    // follows that end (empty while the chunk goes on).
    std::string skipOversizedChunk(std::string_view data);
    void startSkippingOversizedChunk();
    void write(std::string_view data);
    void writeAll(std::string_view bytes);

    static trelix::MutexSynchronized& writeLock();
    static bool captureRaw();

    static constexpr std::string_view NewLine = "\n";

    trelix::MutexSynchronized mutex_;
    std::string buffer_;
    // Set while the bytes of an oversized chunk are being let go; the tail
    // keeps the last bytes seen, in case a terminator straddles two reads.
    bool skippingOversizedChunk_ = false;
    std::string skippedTail_;
    std::optional<OutputHandlerType> outputHandlerType_;
    std::vector<std::string> terminators_;
    RelayMode relayMode_;
    trelix::UniqueFd readFd_;
    int writeFd_;
    std::atomic<bool> flushing_{false};
    std::atomic<bool> abandoned_{false};
    std::jthread reader_;
};

} // namespace cinderjob
