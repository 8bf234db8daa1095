/*
 * Puts a listener's socket under shared ownership.
 */
#include "Linkwell/Endpoint.h"

namespace linkwell {

Endpoint Endpoint::adopt(UniqueFd socket) {
    Endpoint endpoint;
    // Copies share this pointer, so they compare equal.
    endpoint.socket_ = std::make_shared<UniqueFd>(std::move(socket));
    return endpoint;
}

} // namespace linkwell
