/*
 * Runs a loopback HTTP server that turns each request path back into a custom-scheme address and
 * answers it from the delegate registered for that scheme, or from a stream handler. serve() is
 * entered on the server's threads; it calls answer() to wait for the delegate and mapPlaylist() to
 * rewrite addresses, and ends in record(). lock_ guards the registrations, streams, log and
 * timeout, and is let go before a delegate or handler is called, since it is not recursive and
 * those may call back into the loader. token_ and port_ are set before the server thread starts
 * and are read without the lock.
 */
#include "Platform/ResourceLoader/ResourceLoader.h"

#include <QRandomGenerator>
#include <atomic>
#include <future>
#include <httplib.h>
#include <stdexcept>

namespace orvane {
namespace {

// The longest a waiting request goes without looking at stopping_ and its deadline. With a timeout
// of 120 ms the looks come after about 50, 100 and 150 ms, so the 504 goes out at about 150 ms.
constexpr auto waitSlice = std::chrono::milliseconds(50);

// Four 32-bit words give 16 bytes, written as 32 hex digits. Hex holds no '/', so the text stays
// one segment when a path is split at its slashes.
QByteArray randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Compares in time independent of where the texts differ, so that the
// token cannot be guessed byte by byte from answer times.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    // The length gives nothing away, as a token has 32 digits every time, and the loop below needs
    // equal sizes to index b.
    if (a.size() != b.size())
        return false;
    // Gathers differing bits with OR instead of returning at the first one: 'a' ^ 'c' is 0x02, and
    // no later byte can clear that bit again.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Accepts ASCII letters, digits, '-', '+' and '.', starting with a letter: "orvane-dash" passes,
// "1ab" and "a/b" do not. A slash must stay out because the name becomes one segment of the
// player's path. The first test lets a non-ASCII letter through, but the loop looks at that
// character again and rejects it.
bool isSchemeName(const QString& scheme) {
    if (scheme.isEmpty() || !scheme.front().isLetter())
        return false;
    for (const QChar c : scheme)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('+') && c != QLatin1Char('.'))
            return false;
    return true;
}

} // namespace

ResourceLoader& ResourceLoader::shared() {
    // Initialised once even when several threads ask first. If the constructor throws, the next
    // call tries again.
    static ResourceLoader loader;
    return loader;
}

ResourceLoader::ResourceLoader()
    : token_(randomToken()), server_(std::make_unique<httplib::Server>()) {
    // Requests wait for their delegates, which may wait for the network:
    // more threads than the library's default, so that slow answers do not
    // hold up the quick ones.
    server_->new_task_queue = [] {
        // The server takes ownership of the pool and deletes it when it stops listening.
        return new httplib::ThreadPool(16);
    };
    // The player asks for its playlists in quick succession, so a kept-alive
    // connection is of use for a moment only. Stopping waits for every idle
    // connection to time out, so the library's 5 s would hold up each stop.
    server_->set_keep_alive_timeout(1);
    // No routes are registered: this handler answers everything, so requests with other methods
    // reach serve() too and are refused and logged there.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    port_ = server_->bind_to_any_port("127.0.0.1");
    // thread_ has not started yet, so throwing here leaves no running thread behind; the
    // destructor does not run for a constructor that throws.
    if (port_ <= 0)
        throw std::runtime_error("The resource loader could not listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that runs; wait for it so that a loader
    // destroyed at once still stops.
    for (int i = 0; i < 2000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ResourceLoader::~ResourceLoader() {
    // Set before the server stops: its thread ends only after the requests in its pool have ended,
    // and those waiting in answer() leave early only when they see this flag. Without it the join
    // could last as long as the answer timeout.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void ResourceLoader::setDelegate(const QString& scheme,
                                 std::weak_ptr<ResourceLoaderDelegate> delegate,
                                 std::shared_ptr<SerialQueue> queue) {
    if (!isSchemeName(scheme) || !queue)
        throw std::invalid_argument("setDelegate needs a scheme name and a queue");
    const std::lock_guard guard(lock_);
    // Replaces an earlier registration of the same scheme. Requests under way work on their own
    // copy and keep the delegate they started with.
    registrations_[scheme] = Registration{std::move(delegate), std::move(queue)};
}

void ResourceLoader::removeDelegate(const QString& scheme) {
    const std::lock_guard guard(lock_);
    // An unknown scheme is no error. From here on playerURL() and mapPlaylist() leave the scheme
    // alone too.
    registrations_.erase(scheme);
}

void ResourceLoader::setAnswerTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard guard(lock_);
    // answer() reads this once as it begins, so a change applies to later requests and not to
    // those already waiting.
    answerTimeout_ = timeout;
}

QByteArray ResourceLoader::prefix() const {
    return "http://127.0.0.1:" + QByteArray::number(port_) + '/' + token_ + '/';
}

QUrl ResourceLoader::playerURL(const QString& url) const {
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    // Covers both a missing "://" (-1) and an empty scheme before it (0).
    if (separator <= 0)
        return {};
    const QString scheme = url.left(separator);
    {
        const std::lock_guard guard(lock_);
        if (!registrations_.contains(scheme))
            return {};
    }
    return QUrl(QString::fromLatin1(prefix()) + scheme + QLatin1Char('/') + url.mid(separator + 3));
}

// Works on the encoded bytes, so percent escapes come back as they were sent. The scheme is not
// checked against the registrations, so an address still maps back after removeDelegate().
std::optional<QString> ResourceLoader::resourceURL(const QUrl& playerURL) const {
    const QByteArray encoded = playerURL.toEncoded();
    const QByteArray start = prefix();
    if (!encoded.startsWith(start))
        return std::nullopt;
    const QByteArray rest = encoded.mid(start.size());
    const qsizetype slash = rest.indexOf('/');
    // Without a slash there is no scheme segment, and a slash at 0 means an empty one.
    if (slash <= 0)
        return std::nullopt;
    return QString::fromUtf8(rest.left(slash)) + QLatin1String("://") +
           QString::fromUtf8(rest.mid(slash + 1));
}

namespace {
// Stands where a scheme name would in the path; serve() tells streams from delegate requests by
// this word.
constexpr const char* streamFolder = "relay";
} // namespace

QUrl ResourceLoader::addStream(StreamHandler handler) {
    const QByteArray name = randomToken();
    {
        const std::lock_guard guard(lock_);
        // Shared, so that serve() can take a reference under the lock and call the handler after
        // letting the lock go, even if removeStream() erases the entry meanwhile.
        streams_[name] = std::make_shared<StreamHandler>(std::move(handler));
    }
    return QUrl(QString::fromLatin1(prefix() + streamFolder + '/' + name));
}

// Ignores an address that does not start with this loader's prefix and stream folder. A request
// that has already fetched the handler still gets its answer.
void ResourceLoader::removeStream(const QUrl& address) {
    const QByteArray encoded = address.toEncoded();
    const QByteArray start = prefix() + streamFolder + '/';
    if (!encoded.startsWith(start))
        return;
    const std::lock_guard guard(lock_);
    streams_.erase(encoded.mid(start.size()));
}

// Checks host, method and path in that order. Every branch that refuses a request or answers it
// itself leaves url empty, so the delegate part further down runs only for an accepted address in
// a custom scheme.
void ResourceLoader::serve(const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    AccessLogEntry entry{Date::now(), QString::fromStdString(request.method), {}, 0, 0, 0, {}};
    const QByteArray target = QByteArray::fromStdString(request.target);
    entry.url = QString::fromUtf8(target);

    // Fills the response and the log entry together so that the two agree.
    auto refuse = [&](int status, const char* why) {
        response.status = status;
        response.set_content(why, "text/plain; charset=utf-8");
        entry.status = status;
        entry.error = QString::fromLatin1(why);
    };

    // "/<token>/<scheme>/<rest>" -> "<scheme>://<rest>"; the log never
    // keeps the token, only the address in its own scheme.
    std::optional<QString> url;
    QString scheme;
    {
        const QByteArray path = target.startsWith('/') ? target.mid(1) : QByteArray();
        const qsizetype tokenEnd = path.indexOf('/');
        const qsizetype schemeEnd = tokenEnd < 0 ? -1 : path.indexOf('/', tokenEnd + 1);
        // The last condition rules out an empty scheme, as in "<token>//x". With a token of 32
        // digits and "orvane-hls", tokenEnd is 32 and schemeEnd 43, so the scheme is the 10
        // characters from 33.
        if (tokenEnd >= 0 && sameSecret(path.left(tokenEnd), token_) && schemeEnd > tokenEnd + 1) {
            scheme = QString::fromUtf8(path.mid(tokenEnd + 1, schemeEnd - tokenEnd - 1));
            url = scheme + QLatin1String("://") + QString::fromUtf8(path.mid(schemeEnd + 1));
            entry.url = *url;
        } else if (tokenEnd >= 0 && sameSecret(path.left(tokenEnd), token_)) {
            // The token was right but nothing usable follows. url stays empty, which leads to 404,
            // and the placeholder replaces the raw target because that holds the token.
            entry.url = QStringLiteral("(no scheme)");
        }
    }

    // A page in a browser could reach 127.0.0.1 under a name of its own
    // (DNS rebinding); the player always names the address itself.
    const std::string expectedHost = "127.0.0.1:" + std::to_string(port_);
    // A copy, so that the lock is not held while the request waits for its delegate.
    std::optional<Registration> registration;
    if (request.get_header_value("Host") != expectedHost) {
        refuse(403, "wrong host");
        url.reset();
    } else if (request.method != "GET" && request.method != "HEAD") {
        refuse(405, "only GET and HEAD");
        url.reset();
    } else if (url && scheme == QLatin1String(streamFolder)) {
        std::shared_ptr<StreamHandler> handler;
        {
            const std::lock_guard guard(lock_);
            // Skips the scheme and "://": for "relay" that is 5 + 3 = 8 characters, which leaves
            // the stream's name.
            const QByteArray name = url->mid(scheme.size() + 3).toLatin1();
            if (const auto it = streams_.find(name); it != streams_.end())
                handler = it->second;
        }
        // The name stays out of the log, as knowing it is part of what opens the stream.
        entry.url = QStringLiteral("relay");
        url.reset();
        if (!handler) {
            refuse(404, "not found");
        } else {
            std::optional<std::string> range;
            if (request.has_header("Range"))
                range = request.get_header_value("Range");
            StreamAnswer answer = (*handler)(range);
            response.status = answer.status;
            entry.status = answer.status;
            for (const auto& [name, value] : answer.headers)
                response.set_header(name, value);
            response.set_header("Cache-Control", "no-store");
            // The provider set below is the kind without a length, so this header is where the
            // length is stated.
            if (answer.length)
                response.set_header("Content-Length", std::to_string(*answer.length));
            if (answer.read && request.method != "HEAD") {
                // Copies of the provider share this one reader and so its position in the body.
                // The handler may be gone by the time the body is sent, so read has to keep alive
                // whatever it uses.
                auto read =
                    std::make_shared<std::function<bool(std::string&)>>(std::move(answer.read));
                response.set_content_provider(answer.contentType,
                                              [read](size_t, httplib::DataSink& sink) {
                                                  std::string piece;
                                                  // The end of the body and a failure look the same
                                                  // here: both end the answer. A failed write returns
                                                  // false below, which breaks the transfer off.
                                                  if (!(*read)(piece)) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return sink.write(piece.data(), piece.size());
                                              });
            }
        }
    } else if (!url) {
        refuse(404, "not found");
    } else {
        const std::lock_guard guard(lock_);
        // An unregistered scheme leaves registration empty, and answer() then declines with 404.
        if (const auto it = registrations_.find(scheme); it != registrations_.end())
            registration = it->second;
    }

    if (url) {
        bool declined = false;
        LoadingRequest::Answer result = answer(*url, registration, declined);
        // Mapping comes before the size is taken, so the log counts the bytes of the mapped
        // playlist.
        if (result.status == 200 && result.contentType == playlistContentType)
            result.body = mapPlaylist(result.body);
        response.status = result.status;
        response.set_header("Cache-Control", "no-store");
        response.set_content(result.body.toStdString(), result.contentType.toStdString());
        entry.status = result.status;
        entry.bytes = request.method == "HEAD" ? 0 : result.body.size();
        if (result.status != 200)
            entry.error = declined ? QStringLiteral("declined") : QString::fromUtf8(result.body);
    }
    // A stream's body goes out after serve() returns, so for streams the time covers the handler's
    // call and bytes stays 0.
    entry.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    record(std::move(entry));
}

// Waits twice on a server thread: first for the delegate to take or decline the request, then for
// its answer. declined is set when no delegate is there or it says no, which the log tells apart
// from a 404 that the delegate gave itself.
LoadingRequest::Answer ResourceLoader::answer(const QString& url,
                                              const std::optional<Registration>& registration,
                                              bool& declined) const {
    const auto plain = [](int status, const char* text) {
        return LoadingRequest::Answer{status, "text/plain; charset=utf-8", text};
    };
    // Locked once for the whole call: the strong reference, also held by the posted work, keeps
    // the delegate alive while it is asked.
    std::shared_ptr<ResourceLoaderDelegate> delegate =
        registration ? registration->delegate.lock() : nullptr;
    if (!delegate) {
        declined = true;
        return plain(404, "not found");
    }
    std::chrono::milliseconds timeout;
    {
        const std::lock_guard guard(lock_);
        timeout = answerTimeout_;
    }
    // One deadline for both waits: with a timeout of 180 s, a decision that takes 100 s leaves 80
    // s for the answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    auto request = std::make_shared<LoadingRequest>(url);
    // Shared because std::function needs copyable work and a promise can only be moved. It also
    // stays valid if the work runs after this call has given up with 503 or 504.
    auto decision = std::make_shared<std::promise<bool>>();
    std::future<bool> decided = decision->get_future();
    registration->queue->post([delegate, request, decision] {
        bool taken = false;
        try {
            taken = delegate->shouldWaitForLoading(request);
        } catch (...) {
        }
        // Reached after an exception too, so a delegate that throws counts as declining instead of
        // leaving the request to wait for its deadline.
        decision->set_value(taken);
    });
    while (decided.wait_for(waitSlice) != std::future_status::ready) {
        if (stopping_)
            return plain(503, "the loader is stopping");
        if (std::chrono::steady_clock::now() >= deadline)
            return plain(504, "no answer in time");
    }
    if (!decided.get()) {
        declined = true;
        return plain(404, "not found");
    }
    for (;;) {
        // The answer is looked at before the flag and the deadline, so one that arrives in the
        // last slice is still delivered.
        if (auto result = request->waitForAnswer(waitSlice))
            return *result;
        if (stopping_)
            return plain(503, "the loader is stopping");
        if (std::chrono::steady_clock::now() >= deadline)
            return plain(504, "no answer in time");
    }
}

// Rewrites line by line: in lines that start with '#' the addresses in URI="..." attributes, in
// other lines an address at the very start. Addresses in unregistered schemes pass through
// unchanged.
QByteArray ResourceLoader::mapPlaylist(const QByteArray& body) const {
    std::vector<QByteArray> schemes;
    {
        const std::lock_guard guard(lock_);
        for (const auto& [scheme, registration] : registrations_)
            schemes.push_back(scheme.toUtf8());
    }
    const QByteArray base = prefix();
    QByteArray out;
    out.reserve(body.size() + body.size() / 4);
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        // The line keeps its newline, so line ends come out as they went in. "a\nb" splits into 0
        // to 2 and 2 to 3; a last line without a newline ends at the body's size.
        end = end < 0 ? body.size() : end + 1;
        QByteArray line = body.mid(start, end - start);
        for (const QByteArray& scheme : schemes) {
            const QByteArray custom = scheme + "://";
            const QByteArray mapped = base + scheme + '/';
            if (line.startsWith('#'))
                line.replace("URI=\"" + custom, "URI=\"" + mapped);
            else if (line.startsWith(custom))
                line = mapped + line.mid(custom.size());
        }
        out += line;
        start = end;
    }
    return out;
}

void ResourceLoader::record(AccessLogEntry entry) {
    const std::lock_guard guard(lock_);
    accessLog_.push_back(std::move(entry));
    // The 501st entry pushes out the oldest one.
    while (accessLog_.size() > accessLogLimit)
        accessLog_.pop_front();
}

std::vector<ResourceLoader::AccessLogEntry> ResourceLoader::accessLog() const {
    const std::lock_guard guard(lock_);
    // A copy, so the caller can read it while requests go on being logged.
    return {accessLog_.begin(), accessLog_.end()};
}

void ResourceLoader::clearAccessLog() {
    const std::lock_guard guard(lock_);
    accessLog_.clear();
}

} // namespace orvane
