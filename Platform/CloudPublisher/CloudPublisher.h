// Public links to files in the sync folder. The platform publishes a synced
// item under a link anyone can open; no synced folder on this system offers
// that, so publishing always fails here and the share menu offers the file.
#pragma once

#include "Platform/Core/Date.h"

#include <QString>
#include <QUrl>
#include <stdexcept>

namespace orvane {

class CloudPublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CloudPublisher {
public:
    virtual ~CloudPublisher() = default;

    // A public link to the file, valid until expiry. Throws CloudPublishError.
    virtual QUrl publish(const QString& path, Date expiry);

    // The application's publisher.
    static CloudPublisher& shared();
};

} // namespace orvane
