#include "Cinderjob/FFmpegVersion.h"

#include "Cinderjob/MatchRegularExpression.h"
#include "Cinderjob/TaskLog.h"

namespace cinderjob {
namespace {

// The header names the program that printed it: this task's own name when
// the drivers are built in, "ffmpeg" for the stand-alone driver binary.
constexpr std::string_view pattern =
    R"(^(?:(?:Cinderjob|ffmpeg) version (?<Version>\S+)\s(?<FFmpegCopyright>.*)\nbuilt with (?<Compiler>.*)\nconfiguration: (?<Configuration>.*)\n))"
    R"(|(?:(?<Library>lib\S+)\h*(?<Major>\d+)\.\h*(?<Minor>\d+)\.\h*(?<Build>\d+)))";

constexpr std::string_view invalidOutput = "Invalid ffmpeg version output; unexpected format";

} // namespace

// Drops options whose value starts with a slash and which are followed by blanks, taking those
// blanks along. "--b --a=/x --c" matches from 4 to 11, so "--b " and "--c" are kept and joined to
// "--b --c".
std::string FFmpegVersion::scrubPaths(const std::string& configuration) {
    const auto match = MatchRegularExpression::make(configuration, R"(--\S+=\/\S+\s+)");
    if (!match) {
        return configuration;
    }
    const auto& matches = match->matches();
    std::string result;
    // End of the last stretch removed; the text from here to the next match is what gets copied.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < matches.count(); ++i) {
        const auto [start, end] = matches.range(i);
        result.append(configuration, kept, start - kept);
        kept = end;
    }
    result.append(configuration, kept);
    return result;
}

std::optional<FFmpegVersion> FFmpegVersion::from(std::string_view output) {
    const auto match = MatchRegularExpression::make(
        output, pattern, MatchRegularExpression::Options::anchorsMatchLines);
    if (!match || match->matches().empty()) {
        TaskLog::error(invalidOutput);
        return std::nullopt;
    }
    const auto& matches = match->matches();
    // Index of the first header match. Later headers are passed over, and libraries are collected
    // wherever they stand relative to it.
    std::optional<std::size_t> header;
    FFmpegVersion result;
    for (std::size_t i = 0; i < matches.count(); ++i) {
        if (matches.value(i, "Version")) {
            if (!header) {
                header = i;
            }
            continue;
        }
        const auto library = matches.value(i, "Library");
        const auto major = matches.value(i, "Major");
        const auto minor = matches.value(i, "Minor");
        const auto build = matches.value(i, "Build");
        // Joining the captured parts drops the padding: "58. 29.100" is stored as "58.29.100". A
        // library name that occurs again replaces its earlier number.
        if (library && major && minor && build) {
            result.version.libraries[*library] = *major + "." + *minor + "." + *build;
        }
    }
    // Library entries alone are enough to match the pattern, so the header has to be checked
    // separately before its index is used.
    if (!header) {
        TaskLog::error("ffmpeg version output carried no version header");
        return std::nullopt;
    }
    auto& version = result.version;
    version.version = matches(*header, "Version");
    version.compiler = matches(*header, "Compiler");
    version.ffmpegCopyright = matches(*header, "FFmpegCopyright");
    version.configuration = scrubPaths(matches(*header, "Configuration"));
    return result;
}

HandlerJSON::Value FFmpegVersion::toJSON() const {
    HandlerJSON::Value libraries = HandlerJSON::Value::object();
    for (const auto& [name, number] : version.libraries) {
        libraries[name] = number;
    }
    HandlerJSON::Value value;
    value["version"] = version.version;
    value["compiler"] = version.compiler;
    value["ffmpegCopyright"] = version.ffmpegCopyright;
    value["configuration"] = version.configuration;
    value["libraries"] = std::move(libraries);
    return {{"version", value}};
}

} // namespace cinderjob
