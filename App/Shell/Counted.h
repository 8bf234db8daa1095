// A count and its noun, the noun in the form the language's plural rules
// (ICU's) pick for that count: "1 chapter", "0 chapters", "2 chapters".
#pragma once

#include <QString>

namespace orvane {

QString counted(qint64 count, const QString& one, const QString& other);

} // namespace orvane
