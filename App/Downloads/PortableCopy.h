// A portable copy of a library video for the phone and the tablet: one MP4
// stream copy whose video they play. A main-site video (or one without a
// library entry) is made from the site's AV1, else H.264, DASH tracks,
// fetched by byte ranges into a private folder and remuxed; another site's
// video reuses its H.264 or HEVC download, else its file is remuxed straight
// from the site and must come out H.264 or HEVC. Nothing is ever re-encoded.
//
// Main thread only; only the byte-range fetches run on workers.
#pragma once

#include "Downloads/Downloads.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace orvane {

class PortableCopy {
public:
    static constexpr int parallel = 6;
    static constexpr std::int64_t chunk = 4 * 1024 * 1024;
    static constexpr double fetchShare = 0.95; // of the fraction, on the site road

    // The folder the site road fetches a video's tracks into.
    static QString fetchFolder(const QString& id);

    // See Downloads::downloadPortable().
    static QCoro::Task<Downloads::Portable> run(Downloads& manager, QString id, QString destination,
                                                std::optional<double> limit, std::stop_token stop);

    PortableCopy() = delete;
};

} // namespace orvane
