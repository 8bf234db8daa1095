/*
 * Makes two independent checks on the bundle and reports each through the callback exactly once
 * when it completes. The licence check looks at the texts first and at the FFmpeg note only when
 * none is missing; the signature check compares the bundle with the key and identifiers the
 * updater is configured with.
 */
#include "SelfTest/ClosingChecks.h"

#include "Library/Log.h"
#include "Platform/CodeSignature/CodeSignature.h"
#include "SelfTest/RunConditions.h"
#include "Shell/Attributions.h"
#include "Shell/Updates.h"

namespace orvane::SelfTest {

void attributionsCheck(const Check& check) {
    const std::vector<Attribution>& rows = Attributions::all();
    const QStringList missing = RunConditions::withoutLicenceText(
        rows, [](const QString& file) { return Attributions::text(file); });
    const std::optional<QString> source = Attributions::ffmpegSource();
    if (!missing.isEmpty()) {
        check(QStringLiteral("attributions"), false,
              QStringLiteral("missing licence text: ") + missing.join(QStringLiteral(", ")));
        return;
    }
    QString note = QStringLiteral("no FFmpeg source note");
    // The note has to fit on one result line. The two-character line end is replaced first; the
    // other way round, a carriage return would be left in front of each separator.
    if (source) {
        note = *source;
        note.replace(QStringLiteral("\r\n"), QStringLiteral(" \u00b7 "));
        note.replace(QLatin1Char('\n'), QStringLiteral(" \u00b7 "));
    }
    check(QStringLiteral("attributions"), source.has_value(),
          QStringLiteral("%1 entries \u00b7 ").arg(rows.size()) + note);
}

void bundleCheck(const Check& check, const QString& bundleRoot) {
    const pellmor::UpdaterConfiguration configuration = Updates::configuration();
    const CodeSignature::Requirement requirement{
        CodeSignature::pinnedKey(), configuration.bundleIdentifier, configuration.teamIdentifier};
    CodeSignature::Result result;
    // A verification that throws counts as an invalid signature, so the check is still reported
    // and the message is kept as its detail.
    try {
        result = CodeSignature::verify(bundleRoot, requirement);
    } catch (const std::exception& error) {
        result = {CodeSignature::Verdict::invalidSignature, QString::fromUtf8(error.what())};
    }
    const bool intact = result.verdict == CodeSignature::Verdict::valid;
    // The result line has a fixed text for a failure; the particular reason goes to the log only.
    if (!intact)
        Log::info(QStringLiteral("bundle signature: ") + result.detail);
    check(QStringLiteral("bundle unmodified"), intact,
          intact ? QStringLiteral("signature seal intact after the engine ran")
                 : QStringLiteral("codesign --verify fails: something wrote into the app bundle"));
}

} // namespace orvane::SelfTest
