// The error that the resolver and its engine throw: one case per kind of
// failure, each with the fixed sentence the user sees; and the one sentence
// the user is shown for any failure at all (Resolver::friendly).
#pragma once

#include "Platform/Core/Date.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace orvane {

class ResolverError : public std::exception {
public:
    enum class Kind { toolMissing, failed, upcoming, noPlayableStream };

    // The engine (or another tool) is absent or not running; carries its name.
    static ResolverError toolMissing(QString tool);
    // A complete message, usually the engine's own text.
    static ResolverError failed(QString message);
    // A premiere or live stream that has not started, with its announced start.
    static ResolverError upcoming(std::optional<Date> start);
    static ResolverError noPlayableStream();

    Kind kind() const { return kind_; }
    // The tool's name (toolMissing) or the message (failed); empty otherwise.
    const QString& payload() const { return payload_; }
    const std::optional<Date>& start() const { return start_; }
    // The link the failing request was about; empty when it named none. A
    // failure to reach a site names that site's host, not the video site.
    const QString& link() const { return link_; }
    ResolverError about(QString link) const;

    // The text shown for this error.
    QString errorDescription() const;
    // What any failure says to the user: a resolver error's description,
    // another exception's message, else "unknown error".
    static QString describe(const std::exception_ptr& failure);
    const char* what() const noexcept override { return what_.c_str(); }

    // The same failure, whichever link it was raised for.
    bool operator==(const ResolverError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_ && start_ == other.start_;
    }

private:
    ResolverError(Kind kind, QString payload, std::optional<Date> start);

    Kind kind_;
    QString payload_;
    std::optional<Date> start_;
    QString link_;
    std::string what_;
};

namespace Resolver {

// The short English sentence shown for any failure: a known phrase of the
// description picks a fixed message; a lost connection or unknown host says
// the site cannot be reached (the link's host, or the video site when the
// failure names no other); anything else is the sentence of its own
// description, without the engine's "ERROR: [extractor] id: " prefix and
// without what only the engine's developers can act on (the bug-report
// trailer, "(caused by …)", Python's exception texts). The whole text stays
// in the log. Never fails.
QString friendly(const std::exception& error);
// The same for a caught exception of any type.
QString friendly(const std::exception_ptr& error);

} // namespace Resolver
} // namespace orvane
