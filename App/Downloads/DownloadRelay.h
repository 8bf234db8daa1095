// Lets the transcoding job read another site's file that needs private
// request headers (Cookie, Authorization) without those headers ever
// appearing in its argument list, which every local user can read: a
// loopback address of the resource loader (random token and name, Host
// checked) that only answers for this one file, adds the headers, passes
// the Range on and streams the upstream's status, lengths and body back.
// It stops answering when it goes, with the job it serves.
#pragma once

#include <QString>
#include <QUrl>
#include <map>
#include <memory>

namespace orvane {

class ResourceLoader;

class DownloadRelay {
public:
    DownloadRelay(ResourceLoader& loader, QUrl upstream, std::map<QString, QString> headers);
    ~DownloadRelay();
    DownloadRelay(const DownloadRelay&) = delete;
    DownloadRelay& operator=(const DownloadRelay&) = delete;

    // The loopback address the transcoding job reads.
    const QUrl& address() const { return address_; }

    struct Source;

private:
    ResourceLoader& loader_;
    std::shared_ptr<Source> source_;
    QUrl address_;
};

} // namespace orvane
