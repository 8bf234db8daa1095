// The failures of the stream adapters: the URL-loading failures the player
// and the download manager tell apart (a status other than 200 is retried
// where a transport error is not), and the two resolver-style failures whose
// text is shown to the user. Transport failures and cancellation stay
// HttpError.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace orvane {

class StreamError : public std::runtime_error {
public:
    enum class Kind {
        badURL,              // the address cannot be formed, or is not http/https
        badServerResponse,   // a status other than 200, or a body that is no playlist
        cannotParseResponse, // a body of another length than was asked for
        fileDoesNotExist,    // no such playlist under the scheme
        fileWriteFailed,     // the destination file could not be written
        failed,              // the resolver's "failed": the text is the message
        noPlayableStream,    // the resolver's "noPlayableStream"
    };

    StreamError(Kind kind, const QString& message, std::optional<int> status = std::nullopt);

    static StreamError badServerResponse(int status);
    static StreamError failed(const QString& text) { return {Kind::failed, text}; }
    static StreamError noPlayableStream();

    Kind kind() const { return kind_; }
    QString message() const { return QString::fromStdString(what()); }
    std::optional<int> status() const { return status_; } // with badServerResponse

private:
    Kind kind_;
    std::optional<int> status_;
};

} // namespace orvane
