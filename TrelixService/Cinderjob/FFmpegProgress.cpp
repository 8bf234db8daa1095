#include "Cinderjob/FFmpegProgress.h"

#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/NumberText.h"
#include "Cinderjob/TaskLog.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace cinderjob {
namespace {

// A report is a block of "key=value" lines ending with the "progress" line.
// Every key but the first ("frame", which must open the block) may follow
// any number of other lines, in this order; only the "progress" line is
// required. Where a key occurs more than once, the last occurrence that still
// lets the later keys follow counts (with several quality lines, the last).
//
// A line that may be passed over ends with "\n" and holds no other line
// break (CR, VT, FF, NEL, LS or PS); the blanks after "bitrate=", "speed="
// and around the "=" of "progress" may span lines. A report that does not
// start at the block's start is read from the leftmost place where one
// begins.
//
// The block is read in linear time: for each line, and for each key, whether
// the keys from that one on can still be completed from there, computed from
// the last line back; the report is then read forwards, taking at each key
// the last line from which the rest can be completed.

// No report of ffmpeg's comes near this; larger blocks are refused unread.
constexpr std::size_t maximumBlockSize = 1024 * 1024;

// The keys after "frame", in report order.
enum Key : std::size_t {
    fps,
    quality,
    bitrate,
    totalSize,
    outTime,
    duplicateFrames,
    droppedFrames,
    speed,
    progressLine, // required, and the end of the report
    keyCount
};

struct Values {
    std::optional<std::string_view> frame;
    // Per key; quality carries the file index, stream index and value.
    std::array<std::array<std::optional<std::string_view>, 3>, keyCount> keys;
};

// One way a key can be read at a place: where the reading ends (a line
// start, except for the progress line) and what it captures.
struct Reading {
    std::size_t end = 0;
    std::array<std::string_view, 3> values;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of a line break other than "\n" starting at i, or 0.
std::size_t otherLineBreakLength(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' || byte == '\v' || byte == '\f') {
        return 1;
    }
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        return 2;
    }
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

class ReportReader {
public:
    explicit ReportReader(std::string_view text) : text_(text) {
        const std::size_t n = text.size();
        nextBreak_.resize(n + 1);
        nextBreak_[n] = static_cast<std::uint32_t>(n);
        for (std::size_t i = n; i-- > 0;) {
            const bool lineBreak = text[i] == '\n' || otherLineBreakLength(text, i) > 0;
            nextBreak_[i] = lineBreak ? static_cast<std::uint32_t>(i) : nextBreak_[i + 1];
        }
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '\n') {
                lineStarts_.push_back(static_cast<std::uint32_t>(i + 1));
            }
        }
        computeCompletions();
    }

    // Where the leftmost report begins, if any does.
    std::optional<std::size_t> leftmostReport() const {
        for (std::size_t line = 0; line < lineStarts_.size(); ++line) {
            if (completes(fps, line)) {
                return lineStarts_[line];
            }
            const std::size_t end =
                line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : text_.size();
            for (std::size_t at = lineStarts_[line] + 1; at < end; ++at) {
                if (!isCharacterStart(at)) {
                    continue;
                }
                if (reportStartsMidLine(at, line)) {
                    return at;
                }
            }
        }
        return std::nullopt;
    }

    // The report that begins at the start of the text; call only when one
    // does (leftmostReport() gave 0).
    Values reportAtStart() const {
        Values values;
        std::size_t line = 0;
        if (const auto frame = frameAt(0); frame && completes(fps, lineOf(frame->end))) {
            values.frame = frame->values[0];
            line = lineOf(frame->end);
        }
        for (std::size_t key = fps; key < keyCount; ++key) {
            const auto reading = lastCompletingReading(static_cast<Key>(key), line);
            if (!reading) {
                continue;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                if (key == quality || i == 0) {
                    values.keys[key][i] = reading->values[i];
                }
            }
            if (key == progressLine) {
                break;
            }
            line = lineOf(reading->end);
        }
        return values;
    }

private:
    bool isCharacterStart(std::size_t at) const {
        return (static_cast<unsigned char>(text_[at]) & 0xC0) != 0x80;
    }

    bool startsWith(std::size_t at, std::string_view literal) const {
        return text_.substr(at, literal.size()) == literal;
    }

    std::size_t skipping(std::size_t at, bool (*accepted)(char)) const {
        while (at < text_.size() && accepted(text_[at])) {
            ++at;
        }
        return at;
    }

    // The "\n" that ends the line from `at`, when no other line break comes
    // before it.
    std::optional<std::size_t> plainLineEnd(std::size_t at) const {
        const std::size_t end = nextBreak_[at];
        if (end < text_.size() && text_[end] == '\n') {
            return end;
        }
        return std::nullopt;
    }

    std::size_t lineOf(std::size_t lineStart) const {
        const auto it = std::lower_bound(lineStarts_.begin(), lineStarts_.end(),
                                         static_cast<std::uint32_t>(lineStart));
        return static_cast<std::size_t>(it - lineStarts_.begin());
    }

    // A line that can be passed over on the way to a key.
    bool isPlainLine(std::size_t line) const {
        return line + 1 < lineStarts_.size() &&
               plainLineEnd(lineStarts_[line]) == lineStarts_[line + 1] - 1;
    }

    // "literal", a non-empty run of accepted characters, then "\n".
    std::optional<Reading> runLine(std::size_t at, std::string_view literal,
                                   bool (*accepted)(char)) const {
        if (!startsWith(at, literal)) {
            return std::nullopt;
        }
        const std::size_t from = at + literal.size();
        const std::size_t to = skipping(from, accepted);
        if (to == from || to >= text_.size() || text_[to] != '\n') {
            return std::nullopt;
        }
        return Reading{to + 1, {text_.substr(from, to - from)}};
    }

    // "literal", then the rest of the line, whatever it is.
    std::optional<Reading> restOfLine(std::size_t at, std::string_view literal) const {
        if (!startsWith(at, literal)) {
            return std::nullopt;
        }
        const std::size_t from = at + literal.size();
        const auto end = plainLineEnd(from);
        if (!end) {
            return std::nullopt;
        }
        return Reading{*end + 1, {text_.substr(from, *end - from)}};
    }

    std::optional<Reading> frameAt(std::size_t at) const { return runLine(at, "frame=", isDigit); }

    std::optional<Reading> qualityAt(std::size_t at) const {
        if (!startsWith(at, "stream_") || at + 12 > text_.size()) {
            return std::nullopt;
        }
        const std::size_t input = at + 7;
        const std::size_t stream = at + 9;
        if (!isDigit(text_[input]) || text_[input + 1] != '_' || !isDigit(text_[stream])) {
            return std::nullopt;
        }
        auto reading =
            runLine(stream + 1, "_q=", [](char c) { return isDigit(c) || c == '.' || c == '-'; });
        if (reading) {
            reading->values = {text_.substr(input, 1), text_.substr(stream, 1), reading->values[0]};
        }
        return reading;
    }

    std::optional<Reading> bitrateAt(std::size_t at) const {
        if (!startsWith(at, "bitrate=")) {
            return std::nullopt;
        }
        const std::size_t from = skipping(at + 8, isBlank);
        const std::size_t to = skipping(from, [](char c) { return isDigit(c) || c == '.'; });
        constexpr std::string_view unit = "kbits/s\n";
        if (to == from || !startsWith(to, unit)) {
            return std::nullopt;
        }
        return Reading{to + unit.size(), {text_.substr(from, to - from)}};
    }

    // "speed=", blanks, then the rest of a line: a number with an optional
    // "x" gives the number, anything else itself. When the blanks span lines,
    // ending the reading at one of their line ends (with nothing read) are
    // the later choices, the last line end first.
    std::vector<Reading> speedsAt(std::size_t at) const {
        std::vector<Reading> readings;
        if (!startsWith(at, "speed=")) {
            return readings;
        }
        const std::size_t blanks = at + 6;
        const std::size_t from = skipping(blanks, isBlank);
        if (from < text_.size()) {
            if (const auto end = plainLineEnd(from)) {
                const std::size_t number =
                    skipping(from, [](char c) { return isDigit(c) || c == '.'; });
                const bool numeric =
                    number > from &&
                    (number == *end || (text_[number] == 'x' && number + 1 == *end));
                const std::size_t to = numeric ? number : *end;
                readings.push_back(Reading{*end + 1, {text_.substr(from, to - from)}});
            }
        }
        for (std::size_t i = from; i-- > blanks;) {
            if (text_[i] == '\n') {
                readings.push_back(Reading{i + 1, {text_.substr(i, 0)}});
            }
        }
        return readings;
    }

    std::optional<Reading> progressAt(std::size_t at) const {
        if (!startsWith(at, "progress")) {
            return std::nullopt;
        }
        const std::size_t equals = skipping(at + 8, isBlank);
        if (equals >= text_.size() || text_[equals] != '=') {
            return std::nullopt;
        }
        const std::size_t word = skipping(equals + 1, isBlank);
        for (const std::string_view state : {"continue", "end"}) {
            if (startsWith(word, state)) {
                return Reading{word + state.size(), {text_.substr(word, state.size())}};
            }
        }
        return std::nullopt;
    }

    // Every reading of key at `at`, first choice first.
    std::vector<Reading> readingsAt(Key key, std::size_t at) const {
        std::optional<Reading> reading;
        switch (key) {
        case fps:
            reading = runLine(at, "fps=", [](char c) { return isDigit(c) || c == '.'; });
            break;
        case quality:
            reading = qualityAt(at);
            break;
        case bitrate:
            reading = bitrateAt(at);
            break;
        case totalSize:
            reading = restOfLine(at, "total_size=");
            break;
        case outTime:
            reading = restOfLine(at, "out_time_ms=");
            break;
        case duplicateFrames:
            reading = runLine(at, "dup_frames=", isDigit);
            break;
        case droppedFrames:
            reading = runLine(at, "drop_frames=", isDigit);
            break;
        case speed:
            return speedsAt(at);
        case progressLine:
            reading = progressAt(at);
            break;
        case keyCount:
            break;
        }
        return reading ? std::vector<Reading>{*reading} : std::vector<Reading>{};
    }

    // Whether the keys from `key` on can be read from the start of `line`.
    bool completes(std::size_t key, std::size_t line) const {
        return (completions_[line] >> key) & 1U;
    }

    // The first reading of key at `at` after which the later keys can
    // still be read.
    std::optional<Reading> completingReadingAt(Key key, std::size_t at) const {
        for (const auto& reading : readingsAt(key, at)) {
            if (key == progressLine || completes(key + 1, lineOf(reading.end))) {
                return reading;
            }
        }
        return std::nullopt;
    }

    void computeCompletions() {
        const std::size_t lines = lineStarts_.size();
        completions_.assign(lines, 0);
        // Per key: whether a completing reading lies at this line or a later
        // one that can be reached by passing over lines.
        std::array<bool, keyCount> reachable{};
        for (std::size_t line = lines; line-- > 0;) {
            const bool passable = isPlainLine(line);
            std::uint16_t bits = 0;
            for (std::size_t key = keyCount; key-- > 0;) {
                const bool here =
                    completingReadingAt(static_cast<Key>(key), lineStarts_[line]).has_value();
                reachable[key] = here || (passable && reachable[key]);
                const bool later = key + 1 < keyCount && ((bits >> (key + 1)) & 1U);
                if (reachable[key] || later) {
                    bits |= static_cast<std::uint16_t>(1U << key);
                }
            }
            completions_[line] = bits;
        }
    }

    // The reading of key on the last line that can be reached from `line`
    // and after which the later keys can still be read.
    std::optional<Reading> lastCompletingReading(Key key, std::size_t line) const {
        std::size_t last = line;
        while (isPlainLine(last)) {
            ++last;
        }
        for (std::size_t candidate = last + 1; candidate-- > line;) {
            if (auto reading = completingReadingAt(key, lineStarts_[candidate])) {
                return reading;
            }
        }
        return std::nullopt;
    }

    // Whether a report can begin at `at`, inside `line`, when none begins at
    // the line's start.
    bool reportStartsMidLine(std::size_t at, std::size_t line) const {
        if (progressAt(at)) {
            return true;
        }
        if (plainLineEnd(at) && line + 1 < lineStarts_.size() && completes(fps, line + 1)) {
            return true;
        }
        for (std::size_t key = fps; key < progressLine; ++key) {
            if (completingReadingAt(static_cast<Key>(key), at)) {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    // Per byte: the first "\n" or other line break at or after it.
    std::vector<std::uint32_t> nextBreak_;
    std::vector<std::uint32_t> lineStarts_;
    // Per line: bit k set when the keys from k on can be read from its start.
    std::vector<std::uint16_t> completions_;
};

std::optional<std::int64_t> integerValue(const std::optional<std::string_view>& text) {
    return text ? NumberText::integer(*text) : std::nullopt;
}

std::optional<double> floatValue(const std::optional<std::string_view>& text) {
    return text ? NumberText::floatingPoint(*text) : std::nullopt;
}

std::optional<Values> readReport(std::string_view block) {
    if (block.size() > maximumBlockSize || !isValidUTF8(block)) {
        return std::nullopt;
    }
    const auto start = ReportReader(block).leftmostReport();
    if (!start) {
        return std::nullopt;
    }
    return ReportReader(block.substr(*start)).reportAtStart();
}

} // namespace

std::optional<FFmpegProgress> FFmpegProgress::from(std::string_view block) {
    const auto values = readReport(block);
    if (!values) {
        TaskLog::error("Invalid ffmpeg progress output; unexpected format");
        return std::nullopt;
    }
    const auto& keys = values->keys;
    const auto frame = integerValue(values->frame);
    const auto fps = floatValue(keys[Key::fps][0]);
    const auto input = integerValue(keys[Key::quality][0]);
    const auto stream = integerValue(keys[Key::quality][1]);
    const auto qualityValue = floatValue(keys[Key::quality][2]);
    const auto duplicateFrames = integerValue(keys[Key::duplicateFrames][0]);
    const auto droppedFrames = integerValue(keys[Key::droppedFrames][0]);
    if (!frame || !fps || !input || !stream || !qualityValue || !duplicateFrames ||
        !droppedFrames) {
        TaskLog::debug("Incomplete ffmpeg progress report; skipping");
        return std::nullopt;
    }
    FFmpegProgress result;
    auto& progress = result.progress;
    progress.frame = *frame;
    progress.fps = *fps;
    progress.input = *input;
    progress.stream = *stream;
    progress.quality = *qualityValue;
    progress.bitrate = floatValue(keys[Key::bitrate][0]);
    progress.totalSize = integerValue(keys[Key::totalSize][0]);
    if (const auto outTime = floatValue(keys[Key::outTime][0])) {
        // The key says milliseconds but carries microseconds.
        progress.outTime = *outTime / 1'000'000.0;
    }
    progress.duplicateFrames = *duplicateFrames;
    progress.droppedFrames = *droppedFrames;
    progress.speed = floatValue(keys[Key::speed][0]);
    progress.finished = keys[Key::progressLine][0] == "end";
    return result;
}

HandlerJSON::Value FFmpegProgress::toJSON() const {
    HandlerJSON::Value value;
    value["frame"] = progress.frame;
    value["fps"] = progress.fps;
    value["input"] = progress.input;
    value["stream"] = progress.stream;
    value["quality"] = progress.quality;
    if (progress.bitrate) {
        value["bitrate"] = *progress.bitrate;
    }
    if (progress.totalSize) {
        value["totalSize"] = *progress.totalSize;
    }
    if (progress.outTime) {
        value["outTime"] = *progress.outTime;
    }
    value["duplicateFrames"] = progress.duplicateFrames;
    value["droppedFrames"] = progress.droppedFrames;
    if (progress.speed) {
        value["speed"] = *progress.speed;
    }
    value["finished"] = progress.finished;
    return {{"progress", value}};
}

} // namespace cinderjob
