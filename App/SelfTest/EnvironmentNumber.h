// The self-test's numeric switches from the environment (the length of the
// test downloads, for one): a value counts only when the whole text reads as
// a finite number, so "30" is 30 s, while "", "abc", "30s", "nan" and "inf"
// leave the switch off.
#pragma once

#include "Shell/StartModes.h"

#include <QString>
#include <optional>

namespace orvane::SelfTest {

std::optional<double> environmentNumber(const EnvironmentLookup& environment, const QString& name);
// The same for one text.
std::optional<double> wholeNumber(const QString& text);

} // namespace orvane::SelfTest
