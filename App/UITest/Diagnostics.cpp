/*
 * Writes the UI test's report lines as UTF-8 to one stream shared by all callers, standard output
 * until another is set, and shortens Qt class names for those lines.
 */
#include "UITest/Diagnostics.h"

#include <QObject>

namespace orvane::UITest {

namespace {
std::FILE* reportOut = stdout;
}

void setReportStream(std::FILE* out) {
    // Null switches back to standard output, so reportOut is never null.
    reportOut = out ? out : stdout;
}

std::FILE* reportStream() {
    return reportOut;
}

void say(const QString& text) {
    const QByteArray line = (QStringLiteral("SELFTEST ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), reportOut);
    std::fflush(reportOut);
}

QString className(const QObject* object) {
    if (!object)
        return QStringLiteral("none");
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    // Skips both colons: "a::B" gives "B".
    return colons < 0 ? name : name.mid(colons + 2);
}

} // namespace orvane::UITest
