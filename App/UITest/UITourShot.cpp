#include "UITest/UITourShot.h"

#include "Platform/Async/Clock.h"
#include "UITest/UITour.h"
#include "UITest/ViewLookup.h"

#include <QDir>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <chrono>

namespace orvane::UITour {

namespace {

// Encodes into a temporary file beside the target and renames it over the
// old file only when all of it was written.
bool writePNG(const QPixmap& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image.toImage())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString shotLine(const QString& name, const QWidget& window) {
    return name + QLatin1Char(' ') + QString::number(window.width()) + QChar(0x00D7) +
           QString::number(window.height());
}

QCoro::Task<> shoot(const TourContext& context, QString name, QWidget* window) {
    QPointer<QWidget> given(window);
    const bool windowGiven = window != nullptr;
    auto pausing = context.pauseClock().sleep(std::chrono::milliseconds(900));
    co_await std::move(pausing);

    const std::optional<QString> folder = requestedDir(context);
    QWidget* target = windowGiven ? given.data() : UITest::shownMainWindow();
    if (!folder || !target) {
        context.print(QStringLiteral("tour: no window for ") + name);
        co_return;
    }
    const QPixmap image = target->grab();
    if (image.isNull()) {
        context.print(QStringLiteral("tour: no window for ") + name);
        co_return;
    }
    const QString path = QDir(*folder).filePath(name + QStringLiteral(".png"));
    if (!writePNG(image, path)) {
        context.print(QStringLiteral("tour: couldn't write ") + name);
        co_return;
    }
    context.print(QStringLiteral("tour: ") + shotLine(name, *target));
}

} // namespace orvane::UITour
