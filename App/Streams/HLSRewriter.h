// Plays the site's HLS master playlists through the player: the player asks
// for an "orvane-hls" address, the rewriter fetches the site's master
// playlist, moves the variants chosen for the start to the front, makes every
// address in it absolute (so the variant, rendition and I-frame playlists are
// fetched straight from the site) and serves the result. Only the master
// playlist passes through here. Variant is also how the download manager
// reads these playlists.
#pragma once

#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Streams/HardwareDecode.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace orvane {

// How a rewriter learns what it cannot see itself.
struct HLSRewriterOptions {
    HardwareDecodeQuery hardwareDecode = platformHardwareDecode; // the machine's answer
    std::function<std::int64_t()> startBudget; // default: Throughput::startBudget
};

class HLSRewriter final : public ResourceLoaderDelegate,
                          public std::enable_shared_from_this<HLSRewriter> {
public:
    static constexpr const char* scheme = "orvane-hls";
    static constexpr const char* queueLabel = "orvane.hls-rewriter";
    // The source addresses the rewriter answers for; the oldest are let go.
    static constexpr std::size_t registrationLimit = 1000;

    // One #EXT-X-STREAM-INF entry of a master playlist.
    struct Variant {
        QString tag; // the whole tag line, unchanged
        QString uri; // made absolute against the master playlist's address

        // The value of the attribute named exactly name in the attribute
        // list of line, double quotes trimmed; none when absent.
        static std::optional<QString> attr(const QString& line, const QString& name);
        std::int64_t height() const; // from RESOLUTION; 0 when absent or unreadable
        // BANDWIDTH, a fraction dropped as players read it; 0 when absent or
        // unreadable.
        std::int64_t bandwidth() const;
        QString codecs() const; // CODECS, empty when absent
        // Whether an entry of CODECS begins with fourCC, wherever in the list
        // it stands: the list has no fixed order ("mp4a.40.2,avc1.64001f").
        bool hasCodec(QLatin1StringView fourCC) const;
        // The same test of any comma-separated codec list.
        static bool listsCodec(const QString& codecs, QLatin1StringView fourCC);
        // Whether a codec list names H.264, in either of its sample entries:
        // "avc1" (parameter sets in the header) or "avc3" (in the stream).
        static bool listsH264(const QString& codecs);
        bool isH264() const { return listsH264(codecs()); }
        // Whether the variant is standard dynamic range: VIDEO-RANGE absent or
        // SDR, not PQ or HLG.
        bool isSDR() const;
        // e.g. "1080p avc1 4500kbps", naming the first codec of CODECS that
        // is not a sound codec.
        QString label() const;
    };

    struct Rewrite {
        QString text;
        QString label; // the start choice; "no variants" for a playlist without any
    };

    using Options = HLSRewriterOptions;

    // The process's rewriter, registered with ResourceLoader::shared().
    static HLSRewriter& shared();
    static std::shared_ptr<HLSRewriter> create(ResourceLoader& loader, Options options = {});

    // Registers the site's master playlist and returns its private address,
    // "orvane-hls://youtube/master.m3u8?u=<source, percent-encoded>". Only
    // registered sources are fetched: the loopback server is no open proxy.
    // Throws StreamError badURL for a source that is not http or https.
    LoaderAsset asset(const QUrl& source);
    static QString privateURL(const QUrl& source);

    // The label of the newest rewrite.
    std::optional<QString> lastChoice() const;

    bool shouldWaitForLoading(const std::shared_ptr<LoadingRequest>& request) override;

    // The master playlist with the start variants first and every address
    // absolute against base. Pure.
    static Rewrite rewrite(const QString& text, const QUrl& base, std::int64_t startBudget,
                           bool vp9InHardware);
    // The variants of a master playlist in playlist order. Pure.
    static std::vector<Variant> variants(const QString& text, const QUrl& base);
    // The audio renditions of a master playlist (#EXT-X-MEDIA with
    // TYPE=AUDIO) in playlist order, each with its URI made absolute. A
    // rendition without URI is the sound the variants of its group carry
    // themselves, and comes with an empty uri; one whose URI is no web
    // address is left out. Pure.
    static std::vector<Variant> audioRenditions(const QString& text, const QUrl& base);

    // A playlist's address made absolute against base, as every reader of
    // these playlists takes it: characters a strict URL parser refuses (a
    // blank, "|", "{}", a "%" that opens no escape) percent-encoded, blanks
    // around it dropped. An absolute address stays as written (encoded where
    // it had to be), and so does one that is no URL even then.
    static QString absoluteAddress(const QString& uri, const QUrl& base);

private:
    HLSRewriter(ResourceLoader& loader, Options options);

    ResourceLoader& loader_;
    Options options_;
    std::shared_ptr<SerialQueue> queue_;
    mutable std::mutex lock_;
    std::optional<QString> lastChoice_;
    std::set<QByteArray> registered_;
    std::deque<QByteArray> registrationOrder_;
};

} // namespace orvane
