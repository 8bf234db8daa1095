/*
 * Builds the shared application, shows windows until they can take input, and records what the
 * machinery reports and what widgets receive. Reports go to a temporary file for as long as a
 * ReportCapture lives, and the recorders only count and store events for the tests to read.
 */
#include "UITestSupport.h"

#include "TaskOutcome.h"
#include "UITest/Diagnostics.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMouseEvent>
#include <QWindow>

namespace orvane::UITest::testing {

QApplication& application() {
    // QApplication keeps a reference to argc and uses argv throughout its life, so both have to be
    // static.
    static int argc = 1;
    static char name[] = "uitest-machinery";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it, after the registry and the
    // tests' widgets are gone (a static one would go after Qt's own globals).
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

void showWindow(QWidget& widget) {
    widget.show();
    widget.raise();
    widget.activateWindow();
    // A failed assertion leaves only this function; the caller goes on. Activation below is merely
    // waited for, as a platform may not grant it.
    ASSERT_TRUE(waitUntil(
        [&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, 5000));
    waitUntil([&] { return QApplication::activeWindow() == &widget; }, 2000);
}

ReportCapture::ReportCapture() : file_(std::tmpfile()) {
    setReportStream(file_);
}

ReportCapture::~ReportCapture() {
    // The stream is detached first, so nothing is reported into a closed file.
    setReportStream(nullptr);
    std::fclose(file_);
}

QStringList ReportCapture::lines() const {
    // Reads everything from the start, then returns to the end so that later reports are appended.
    std::fflush(file_);
    std::rewind(file_);
    QByteArray all;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
        all.append(buffer, static_cast<qsizetype>(n));
    std::fseek(file_, 0, SEEK_END);
    return QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void InputRecorder::mousePressEvent(QMouseEvent* event) {
    presses.push_back(event->position().toPoint());
    lastButton = event->button();
    lastModifiers = event->modifiers();
}

void InputRecorder::mouseReleaseEvent(QMouseEvent*) {
    ++releases;
}

void InputRecorder::mouseDoubleClickEvent(QMouseEvent*) {
    ++doubleClicks;
}

void InputRecorder::contextMenuEvent(QContextMenuEvent*) {
    ++contextMenus;
}

DropRecorder::DropRecorder(QWidget* parent, bool refuse) : QWidget(parent), refuseEnter(refuse) {
    setAcceptDrops(true);
}

void DropRecorder::dragEnterEvent(QDragEnterEvent* event) {
    ++enters;
    if (refuseEnter)
        event->ignore();
    else
        event->acceptProposedAction();
}

void DropRecorder::dragMoveEvent(QDragMoveEvent* event) {
    ++moves;
    event->acceptProposedAction();
}

void DropRecorder::dropEvent(QDropEvent* event) {
    ++drops;
    // URLs also have a text form, so the text is kept only for drops without them.
    text = event->mimeData()->hasUrls() ? QString() : event->mimeData()->text();
    urls = event->mimeData()->urls();
    event->acceptProposedAction();
}

void UITestCase::SetUp() {
    application();
    AnchorRegistry::shared().install();
}

} // namespace orvane::UITest::testing
