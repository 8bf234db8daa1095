// Small text readers shared by the caption parsers.
#pragma once

#include <QStringView>
#include <optional>

namespace orvane::Resolver::CaptionText {

// Without spaces and tabs at either end (other white space stays).
QStringView trimmedSpacesAndTabs(QStringView text);

// The whole text as a finite decimal number ("7", "-1.5", "+2e3"); none for
// anything else, white space included. Locale-independent.
std::optional<double> decimalNumber(QStringView text);

} // namespace orvane::Resolver::CaptionText
