#include "UITest/UITourShot.h"

#include "Platform/Async/Clock.h"
#include "UITest/UITour.h"
#include "UITest/ViewLookup.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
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

// The pop-ups of window that are on screen (the save popover, an open
// menu): each is a top-level of its own, so a grab of window alone leaves
// them out.
QList<QWidget*> shownPopups(const QWidget& window) {
    QList<QWidget*> popups;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &window && top->isVisible() && top->windowType() == Qt::Popup &&
            top->parentWidget() && top->parentWidget()->window() == &window)
            popups.append(top);
    return popups;
}

// The window as the user sees it: its own pixels with its pop-ups drawn
// over them where they stand.
QPixmap grabWithPopups(QWidget& window) {
    QPixmap image = window.grab();
    const QList<QWidget*> popups = shownPopups(window);
    if (image.isNull() || popups.isEmpty())
        return image;
    QPainter painter(&image);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget* popup : popups)
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->grab());
    return image;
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
    const QPixmap image = grabWithPopups(*target);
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
