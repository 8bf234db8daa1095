/*
 * Renders the first visible window to PNG bytes in memory, then stores them at the path from the
 * environment or as a new temporary file. The closing line is printed after the write attempt and
 * does not depend on its result.
 */
#include "SelfTest/WindowSnapshot.h"

#include "SelfTest/CheckReporter.h"
#include "SelfTest/SelfTestFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace orvane::SelfTest {
namespace {

QWidget* firstVisibleWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

QString snapshotPath(const EnvironmentLookup& environment) {
    if (const std::optional<QString> chosen = environment(QStringLiteral("ORVANE_SNAPSHOT")))
        return *chosen;
    return SelfTestFiles::temporaryPath(QStringLiteral("orvane-snapshot.png"));
}

void snapshot(const CheckReporter& out, const EnvironmentLookup& environment) {
    QWidget* window = firstVisibleWindow();
    const QPixmap picture = window ? window->grab() : QPixmap();
    if (picture.isNull()) {
        out.print(QStringLiteral("SELFTEST snapshot: no window"));
        return;
    }
    // Kept beside the path because the string alone does not tell which way to write: a chosen
    // file may be overwritten, the temporary one goes through writeNew. A variable set to empty
    // text still counts as chosen.
    const bool chosen = environment(QStringLiteral("ORVANE_SNAPSHOT")).has_value();
    const QString path = snapshotPath(environment);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding finishes before a file is opened, so a failed encode leaves an existing file
    // untouched.
    if (picture.save(&buffer, "PNG")) {
        if (chosen) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(png);
        } else {
            SelfTestFiles::writeNew(path, png);
        }
    }
    out.print(QStringLiteral("SELFTEST snapshot: ") + path);
}

} // namespace orvane::SelfTest
