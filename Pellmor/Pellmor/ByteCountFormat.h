// Byte counts as the updater's texts show them, independent of the process
// locale: decimal units ("Zero KB", "980 bytes", "12 KB", "1.2 MB",
// "1.23 GB") and exact counts ("5,242,880 bytes").
#pragma once

#include <QString>
#include <cstdint>

namespace orvane::pellmor::ByteCountFormat {

QString file(std::int64_t bytes);
QString exactBytes(std::int64_t bytes);

} // namespace orvane::pellmor::ByteCountFormat
