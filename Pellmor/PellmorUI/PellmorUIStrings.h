// The updater windows' user-facing texts, looked up by their English text in
// the string table of Pellmor_PellmorUI.bundle for the current locale; a text
// missing from the table shows in English.
#pragma once

#include <QString>
#include <QStringList>

namespace orvane::pellmor {

// The translation of english; comment tells translators what it is.
QString uiLocalized(const char* english, const char* comment);

// uiLocalized, then each "%@" filled with the next argument in turn.
QString uiLocalizedFormat(const char* english, const char* comment, const QStringList& arguments);

// The folder of the windows' resource bundle; the process stops with a fatal
// error when no candidate folder holds it.
QString uiResourceBundlePath();

} // namespace orvane::pellmor
