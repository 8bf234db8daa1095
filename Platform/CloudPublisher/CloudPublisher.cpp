/*
 * Supplies one shared publisher whose publish() ignores its arguments and refuses every request by
 * throwing.
 */
#include "Platform/CloudPublisher/CloudPublisher.h"

namespace orvane {

QUrl CloudPublisher::publish(const QString&, Date) {
    throw CloudPublishError("Public links to synced files aren't available on this computer.");
}

CloudPublisher& CloudPublisher::shared() {
    static CloudPublisher publisher;
    return publisher;
}

} // namespace orvane
