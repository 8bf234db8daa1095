// A master playlist as the site serves it: the rewriter reads its variants
// and moves the start choice to the front for every kind of machine and
// start budget, as it does for each playlist the player asks for.
#include "FuzzCheck.h"
#include "Streams/HLSRewriter.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <limits>

using orvane::HLSRewriter;
using orvane::fuzz::require;

namespace {

// A budget of nothing, a typical one, and one that takes every variant.
constexpr std::int64_t startBudgets[] = {0, 2'500'000, std::numeric_limits<std::int64_t>::max()};

void readVariants(const QString& text, const QUrl& base) {
    for (const HLSRewriter::Variant& variant : HLSRewriter::variants(text, base)) {
        (void)variant.height();
        (void)variant.bandwidth();
        (void)variant.codecs();
        (void)variant.label();
        (void)HLSRewriter::Variant::attr(variant.tag, QStringLiteral("FRAME-RATE"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The rewriter serves only text that decodes as UTF-8 and starts with the
    // playlist tag; anything else is answered with an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text =
        decoder(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (decoder.hasError() || !text.startsWith(QLatin1String("#EXTM3U")))
        return 0;

    const QUrl base(QStringLiteral("https://manifest.example/api/manifest/hls_variant/id/x/file/"
                                   "index.m3u8"));
    readVariants(text, base);
    const std::size_t variants = HLSRewriter::variants(text, base).size();
    for (const std::int64_t budget : startBudgets) {
        for (const bool vp9InHardware : {false, true}) {
            const HLSRewriter::Rewrite rewritten =
                HLSRewriter::rewrite(text, base, budget, vp9InHardware);
            // A rewrite reorders the variants and never makes up one.
            require(HLSRewriter::variants(rewritten.text, base).size() <= variants,
                    "a rewrite adds no variant");
            readVariants(rewritten.text, base);
        }
    }
    return 0;
}
