#include "Cinderjob/PipeConnector.h"

#include "Cinderjob/TaskLog.h"
#include "Support/PipeFraming.h"
#include "Support/PipePolling.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <signal.h>
#include <system_error>
#include <unistd.h>

namespace cinderjob {
namespace {

// How often the reader looks up from a quiet pipe to see whether it is being
// flushed or abandoned.
constexpr double pollInterval = 0.05;

} // namespace

PipeConnector::PipeConnector(trelix::UniqueFd readFd, int writeFd, RelayMode relayMode,
                             std::optional<OutputHandlerType> outputHandlerType)
    : outputHandlerType_(std::move(outputHandlerType)), relayMode_(relayMode),
      readFd_(std::move(readFd)), writeFd_(writeFd) {
    if (outputHandlerType_) {
        terminators_ = outputHandlerType_->terminators;
    }
    // The reader takes no asynchronous signals: termination signals belong to
    // the main thread, which passes them on to the driver.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    reader_ = std::jthread([this](std::stop_token stop) { relay(stop); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PipeConnector::~PipeConnector() {
    abandoned_ = true;
    reader_.request_stop();
}

trelix::MutexSynchronized& PipeConnector::writeLock() {
    // Never destroyed: the exit hook flushes the relays after static objects
    // created later than it have already been torn down.
    static auto& lock = *new trelix::MutexSynchronized;
    return lock;
}

bool PipeConnector::captureRaw() {
    return std::getenv("CINDERJOB_CAPTURE_RAW") != nullptr;
}

void PipeConnector::relay(std::stop_token stop) {
    auto lastData = std::chrono::steady_clock::now();
    while (!abandoned_) {
        if (trelix::PipePolling::poll(readFd_.get(), pollInterval) > 0) {
            if (!mutex_.synchronized([this] { return readabilityHandler(); })) {
                return;
            }
            lastData = std::chrono::steady_clock::now();
        } else if (stop.stop_requested() &&
                   std::chrono::steady_clock::now() - lastData > idleLimit) {
            return;
        }
    }
}

bool PipeConnector::readabilityHandler() {
    std::optional<std::string> data;
    try {
        data = trelix::PipePolling::availableData(readFd_.get(), 0);
    } catch (const std::system_error&) {
        // A descriptor that cannot be read now never will be: stop rather
        // than spin on it.
        return false;
    }
    if (!data) {
        return true;
    }
    if (data->empty()) {
        return false;
    }
    appendAvailableDataToBuffer(*data);
    return true;
}

void PipeConnector::appendAvailableDataToBuffer(std::string_view data) {
    if (data.empty()) {
        return;
    }
    if (skippingOversizedChunk_) {
        const std::string rest = skipOversizedChunk(data);
        if (!rest.empty()) {
            appendAvailableDataToBuffer(rest);
        }
        return;
    }
    // Output kept whole until the flush is bounded before it is taken in.
    if (relayMode_ == RelayMode::end &&
        buffer_.size() + data.size() > trelix::PipeFraming::maximumPayloadSize) {
        startSkippingOversizedChunk();
        return;
    }
    // What the buffer held before has been cut already and holds no whole
    // separator, so a search starts where one could end in the new data:
    // a long chunk arriving in many reads is scanned once, not once a read.
    const std::size_t searched = buffer_.size();
    buffer_.append(data);
    const auto searchFrom = [searched](std::size_t consumed, std::size_t separatorLength) {
        const std::size_t earliest =
            searched + 1 > separatorLength ? searched + 1 - separatorLength : 0;
        return std::max(consumed, earliest);
    };
    // Chunks are cut from the front; the consumed prefix is removed once.
    std::size_t consumed = 0;
    switch (relayMode_) {
    case RelayMode::line:
        for (auto end = buffer_.find(NewLine, searchFrom(consumed, NewLine.size()));
             end != std::string::npos; end = buffer_.find(NewLine, consumed)) {
            const std::string_view chunk(buffer_.data() + consumed, end + 1 - consumed);
            consumed = end + 1;
            if (chunk != NewLine) {
                write(chunk);
            }
        }
        break;
    case RelayMode::terminators:
        for (const auto& terminator : terminators_) {
            for (auto at = buffer_.find(terminator, searchFrom(consumed, terminator.size()));
                 at != std::string::npos; at = buffer_.find(terminator, consumed)) {
                const auto end = at + terminator.size();
                write(std::string_view(buffer_.data() + consumed, end - consumed));
                consumed = end;
            }
        }
        break;
    case RelayMode::available:
        write(buffer_);
        consumed = buffer_.size();
        break;
    case RelayMode::end:
        break;
    }
    buffer_.erase(0, consumed);
    // What is left is the start of one unfinished chunk; once it is larger
    // than a frame may carry, holding more of it would only spend memory.
    if (buffer_.size() > trelix::PipeFraming::maximumPayloadSize) {
        startSkippingOversizedChunk();
    }
}

void PipeConnector::startSkippingOversizedChunk() {
    TaskLog::error("Driver output larger than a frame may carry; dropped");
    skippingOversizedChunk_ = true;
    // The tail lets a terminator that began in the buffer still end the chunk.
    std::size_t keep = 0;
    if (relayMode_ == RelayMode::terminators) {
        for (const auto& terminator : terminators_) {
            keep = std::max(keep, std::max<std::size_t>(terminator.size(), 1) - 1);
        }
    }
    skippedTail_ = buffer_.substr(buffer_.size() - std::min(keep, buffer_.size()));
    std::string().swap(buffer_);
}

std::string PipeConnector::skipOversizedChunk(std::string_view data) {
    std::vector<std::string_view> ends;
    switch (relayMode_) {
    case RelayMode::line:
        ends.push_back(NewLine);
        break;
    case RelayMode::terminators:
        ends.assign(terminators_.begin(), terminators_.end());
        break;
    case RelayMode::available:
    case RelayMode::end:
        // The chunk is everything up to the flush.
        return {};
    }
    std::size_t longest = 0;
    for (const auto end : ends) {
        longest = std::max(longest, end.size());
    }
    if (longest == 0) {
        return {};
    }
    const std::string seen = skippedTail_ + std::string(data);
    std::size_t chunkEnd = std::string::npos;
    for (const auto end : ends) {
        if (end.empty()) {
            continue;
        }
        if (const auto at = seen.find(end); at != std::string::npos) {
            chunkEnd = std::min(chunkEnd, at + end.size());
        }
    }
    if (chunkEnd == std::string::npos) {
        const std::size_t keep = std::min(seen.size(), longest - 1);
        skippedTail_ = seen.substr(seen.size() - keep);
        return {};
    }
    skippingOversizedChunk_ = false;
    skippedTail_.clear();
    return seen.substr(chunkEnd);
}

void PipeConnector::write(std::string_view data) {
    if (data.empty()) {
        return;
    }
    if (captureRaw()) {
        writeLock().synchronized([&] { writeAll(data); });
        return;
    }
    std::optional<std::string> payload;
    if (outputHandlerType_) {
        payload = outputHandlerType_->payload(data);
        if (!payload) {
            return;
        }
    } else {
        payload = std::string(data);
    }
    const auto frame = trelix::PipeFraming::frame(*payload);
    if (!frame) {
        return;
    }
    writeLock().synchronized([&] { writeAll(*frame); });
}

void PipeConnector::writeAll(std::string_view bytes) {
    // A pipe may take a large frame in several pieces; the write lock keeps
    // them together.
    while (!bytes.empty()) {
        const ssize_t written = ::write(writeFd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PipeConnector::flush() {
    if (flushing_.exchange(true)) {
        return;
    }
    reader_.request_stop();
    if (reader_.joinable()) {
        reader_.join();
    }
    mutex_.synchronized([this] {
        try {
            if (auto data = trelix::PipePolling::availableData(readFd_.get(), 0)) {
                appendAvailableDataToBuffer(*data);
            }
        } catch (const std::system_error&) {
        }
        write(buffer_);
    });
}

} // namespace cinderjob
