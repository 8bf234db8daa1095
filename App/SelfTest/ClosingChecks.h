// The run's last checks: every licence text the acknowledgements name is in
// the bundle with the transcoding service's source notice, and the bundle's
// files are still exactly the signed ones after the engine ran and updated
// itself.
#pragma once

#include "SelfTest/CheckReporter.h"

#include <QString>

namespace orvane::SelfTest {

// "attributions" over the running bundle's resources.
void attributionsCheck(const Check& check);
// "bundle unmodified": the signature of the bundle at bundleRoot, strictly
// (a changed, missing or extra file fails), against the key the build pins.
void bundleCheck(const Check& check, const QString& bundleRoot);

} // namespace orvane::SelfTest
