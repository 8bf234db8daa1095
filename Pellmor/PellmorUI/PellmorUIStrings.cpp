/*
 * Answers text lookups for the updater's windows from one string table that the calls share.
 */
#include "PellmorUIStrings.h"

#include "Pellmor/PellmorStrings.h"

namespace orvane::pellmor {
namespace {

const BundleStrings& table() {
    // Loaded on the first call and kept, so later lookups and the path reuse it.
    static const BundleStrings shared = loadBundleStrings("Pellmor_PellmorUI");
    return shared;
}

} // namespace

QString uiLocalized(const char* english, const char* comment) {
    Q_UNUSED(comment);
    return table().lookup(english);
}

QString uiLocalizedFormat(const char* english, const char* comment, const QStringList& arguments) {
    return fillPlaceholders(uiLocalized(english, comment), arguments);
}

QString uiResourceBundlePath() {
    return table().path;
}

} // namespace orvane::pellmor
