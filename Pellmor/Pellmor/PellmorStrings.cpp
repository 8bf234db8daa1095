/*
 * Finds the package's resource bundle, reads one language table from it and serves translated
 * texts, with the English text doubling as the lookup key. localizedFormat looks the format up
 * first and fills it afterwards, so arguments never take part in the lookup. The table behind
 * localized and resourceBundlePath is loaded on first use and shared for the rest of the process.
 */
#include "PellmorStrings.h"

#include "Platform/Json/Json.h"
#include "Platform/Places/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

namespace orvane::pellmor {
namespace {

constexpr const char* bundleName = "Pellmor_Pellmor";

QHash<QString, QString> readTable(const QString& bundle) {
    // The most specific language folder that exists wins: de_AT, then de.
    const QString locale = QLocale().name();
    // For de_AT this gives de_AT and de. A name without an underscore gives the same entry twice,
    // which merely repeats a failed open.
    const QStringList candidates{locale, locale.section(QLatin1Char('_'), 0, 0)};
    QHash<QString, QString> strings;
    for (const QString& language : candidates) {
        QFile file(bundle + QLatin1Char('/') + language +
                   QStringLiteral(".lproj/Localizable.json"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            const json::Value table = json::parse(file.readAll());
            // Entries that are not strings are skipped one by one, so their texts stay English
            // while the rest of the table still applies.
            for (auto it = table.begin(); it != table.end(); ++it)
                if (it.value().is_string())
                    strings.insert(QString::fromStdString(it.key()),
                                   QString::fromStdString(it.value().get<std::string>()));
        } catch (const std::exception&) {
            // A broken table shows the English texts.
        }
        // The first file that opens ends the search, even when it failed to parse or lacks some
        // texts; a de_AT table is not completed from de.
        break;
    }
    return strings;
}

const BundleStrings& table() {
    // Initialised once, also when several threads arrive together. A later change of the default
    // locale has no effect on these texts.
    static const BundleStrings shared = loadBundleStrings(bundleName);
    return shared;
}

} // namespace

BundleStrings loadBundleStrings(const char* name) {
    // The package is compiled into the main executable, so the main
    // bundle's resources and the code's own bundle are one folder.
    const QString root = Places::bundleRoot();
    QStringList folders;
    if (!root.isEmpty())
        folders << Places::bundleResources() << Places::bundleResources() << root;
    const QString folderName = QString::fromUtf8(name) + QStringLiteral(".bundle");
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + folderName;
        if (QFileInfo(candidate).isDir())
            return {candidate, readTable(candidate)};
    }
    qFatal("unable to find bundle named %s", name);
}

QString BundleStrings::lookup(const char* english) const {
    const QString key = QString::fromUtf8(english);
    return strings.value(key, key);
}

QString resourceBundlePath() {
    return table().path;
}

QString localized(const char* english, const char* comment) {
    Q_UNUSED(comment);
    return table().lookup(english);
}

// Scans the format once from left to right and copies arguments straight to the output, so a "%@"
// inside an argument stays literal. Filling is purely by position: a translation has to keep the
// arguments in the English order.
QString fillPlaceholders(const QString& format, const QStringList& arguments) {
    static const QLatin1String placeholders[] = {QLatin1String("%@"), QLatin1String("%lld"),
                                                 QLatin1String("%d")};
    const auto placeholderAt = [&](qsizetype i) -> qsizetype {
        for (const QLatin1String placeholder : placeholders)
            if (QStringView(format).mid(i).startsWith(placeholder))
                return placeholder.size();
        return 0;
    };
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (const qsizetype length = placeholderAt(i)) {
            // A placeholder without an argument left becomes empty text, and surplus arguments are
            // ignored.
            out += next < arguments.size() ? arguments[next] : QString();
            ++next;
            i += length;
        } else {
            out += format[i++];
        }
    }
    return out;
}

QString localizedFormat(const char* english, const char* comment, const QStringList& arguments) {
    return fillPlaceholders(localized(english, comment), arguments);
}

} // namespace orvane::pellmor
