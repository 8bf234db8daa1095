// Serves the application's custom URL schemes ("orvane-dash", "orvane-hls")
// to the player, which only speaks http: one loopback HTTP server on
// 127.0.0.1 with an ephemeral port, reachable only under a random 128-bit
// token and only with the matching Host header. Stored addresses keep their
// own scheme; playerURL() maps one to the loopback address when it is handed
// to the player, and the custom-scheme addresses inside a served playlist are
// mapped the same way. Each request goes to the delegate registered for its
// scheme, on that delegate's serial queue; every request lands in the access
// log.
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/ResourceLoader/LoadingRequest.h"
#include "Platform/ResourceLoader/SerialQueue.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace orvane {

class ResourceLoaderDelegate {
public:
    virtual ~ResourceLoaderDelegate() = default;
    // Called on the delegate's queue. True: the delegate has taken the
    // request and finishes it later, from any thread. False: declined, the
    // request was not touched and the player gets 404.
    virtual bool shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) = 0;
};

// What a delegate hands out for the player: the address in its own scheme
// (stored, logged, compared) and the loopback address the player opens.
struct LoaderAsset {
    QString url;
    QUrl playerURL;
};

class ResourceLoader {
public:
    // The content type of a playlist; the custom-scheme addresses inside a
    // body of this type are mapped to loopback addresses as it is served.
    static constexpr const char* playlistContentType = "application/vnd.apple.mpegurl";
    static constexpr std::size_t accessLogLimit = 500;

    struct AccessLogEntry {
        Date date;
        QString method;
        QString url; // in its own scheme; the raw target when it did not map
        int status = 0;
        qint64 bytes = 0; // body bytes answered
        double seconds = 0;
        QString error; // why it failed, empty on success
    };

    // The process's loader, started on first use.
    static ResourceLoader& shared();

    // Starts a server of its own. Throws std::runtime_error when it cannot
    // listen.
    ResourceLoader();
    // Stops the server; requests still waiting for a delegate get 503.
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    // Requests in scheme go to delegate on queue. The loader holds the
    // delegate weakly: once it is gone its requests are declined.
    void setDelegate(const QString& scheme, std::weak_ptr<ResourceLoaderDelegate> delegate,
                     std::shared_ptr<SerialQueue> queue);
    void removeDelegate(const QString& scheme);

    // The loopback address for an address in a registered scheme, e.g.
    // "orvane-dash://<id>/master.m3u8" -> "http://127.0.0.1:<port>/<token>/
    // orvane-dash/<id>/master.m3u8"; an invalid QUrl for any other address.
    QUrl playerURL(const QString& url) const;
    // The reverse; none for an address that is not one of this loader's.
    std::optional<QString> resourceURL(const QUrl& playerURL) const;

    int port() const { return port_; }

    // How long a request may wait for its delegate's answer before the
    // player gets 504. Long enough for a segment index that is not yet
    // available (its retries run up to a minute past that moment).
    void setAnswerTimeout(std::chrono::milliseconds timeout);

    // A streamed answer, for a relay that passes on another server's reply.
    struct StreamAnswer {
        int status = 502;
        std::string contentType = "application/octet-stream";
        std::vector<std::pair<std::string, std::string>> headers; // e.g. Content-Range
        std::optional<std::int64_t> length;                       // of the body
        // The next piece of the body; false at its end or on a failure.
        std::function<bool(std::string& piece)> read;
    };
    // Called on a server thread with the request's Range header, if any.
    using StreamHandler = std::function<StreamAnswer(const std::optional<std::string>& range)>;
    // Serves handler (GET and HEAD only, like every address here) at an
    // address of its own under a further random 128-bit name, returned here.
    QUrl addStream(StreamHandler handler);
    void removeStream(const QUrl& address);

    std::vector<AccessLogEntry> accessLog() const;
    void clearAccessLog();

private:
    struct Registration {
        std::weak_ptr<ResourceLoaderDelegate> delegate;
        std::shared_ptr<SerialQueue> queue;
    };

    void serve(const httplib::Request& request, httplib::Response& response);
    LoadingRequest::Answer answer(const QString& url,
                                  const std::optional<Registration>& registration,
                                  bool& declined) const;
    QByteArray mapPlaylist(const QByteArray& body) const;
    QByteArray prefix() const; // "http://127.0.0.1:<port>/<token>/"
    void record(AccessLogEntry entry);

    QByteArray token_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    mutable std::mutex lock_;
    std::map<QString, Registration> registrations_;
    std::map<QByteArray, std::shared_ptr<StreamHandler>> streams_; // by name
    std::deque<AccessLogEntry> accessLog_;
    std::chrono::milliseconds answerTimeout_{std::chrono::minutes(3)};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace orvane
