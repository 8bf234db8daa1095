// The updater's user-facing texts, looked up by their English text in the
// string table of the package's resource bundle for the current locale
// (Resources/Pellmor_Pellmor.bundle/<language>.lproj/Localizable.json); a
// text missing from the table shows in English.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvane::pellmor {

// The translation of english; comment tells translators what it is.
QString localized(const char* english, const char* comment);

// localized, then each "%@" and "%lld" filled with the next argument in turn.
QString localizedFormat(const char* english, const char* comment, const QStringList& arguments);

// Fills placeholders as localizedFormat does, without a lookup.
QString fillPlaceholders(const QString& format, const QStringList& arguments);

// One package's string table: the bundle folder it came from and its texts.
struct BundleStrings {
    QString path;
    QHash<QString, QString> strings;

    // The translation of english, or english itself when the table has none.
    QString lookup(const char* english) const;
};

// Finds "<name>.bundle" in the application's resources folder, the code's
// own resources folder, then the bundle root, and reads its table for the
// current locale. Stops the process with "unable to find bundle named
// <name>" when none holds it: a wrongly packaged application.
BundleStrings loadBundleStrings(const char* name);

// The folder of the resource bundle; the process stops with a fatal error
// when no candidate folder holds it (a wrongly packaged application).
QString resourceBundlePath();

} // namespace orvane::pellmor
