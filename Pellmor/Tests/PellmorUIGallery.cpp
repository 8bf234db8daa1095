// Draws the updater's windows in their main states and saves each as a PNG
// in the folder given as the first argument, for looking at them on a real
// display (xvfb-run). Not a test: it checks nothing.
#include "PellmorUI/UpdateAlert.h"
#include "PellmorUI/UpdateBanner.h"
#include "PellmorUI/UpdateProgressWindow.h"
#include "TaskOutcome.h"
#include "UpdateTestSupport.h"
#include "UpdateUITestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdlib>
#include <iostream>

using namespace orvane;
using namespace orvane::pellmor;
using namespace orvane::pellmor::testing;

namespace {

// Set once by main from the first argument, before the first call of save(), which builds each
// path from it.
QString outFolder;

void save(QWidget& widget, const char* name) {
    // Handles the layout and paint events still queued, so that the grab shows the state just set
    // and not the one before it.
    QCoreApplication::processEvents();
    const QString path = outFolder + QLatin1Char('/') + QLatin1String(name) + ".png";
    widget.grab().save(path);
    std::cout << path.toStdString() << "\n";
}

// Grabs the next modal window, then answers it with Escape.
void grabNextModal(const char* name, std::vector<ModalSeen>& seen) {
    // Has to be called before the window is opened: UpdateAlert::present() returns only once its
    // modal window is answered, so nothing placed after it could grab the window.
    answerNextModal(
        [name](QWidget& modal) {
            // The picture is taken first because Escape closes the window. Escape also picks
            // neither the install nor the download, so the gallery goes on to its next state.
            save(modal, name);
            pressKey(modal, Qt::Key_Escape);
        },
        seen);
}

QIcon applicationIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xe0, 0x4e, 0x39));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    painter.setBrush(Qt::white);
    const QPointF play[] = {{50, 38}, {94, 64}, {50, 90}};
    painter.drawPolygon(play, 3);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("ORVANE_BUNDLE_DIR", ORVANE_BUNDLE_DIR, 0);
    // The string tables' folder is set before the application object exists; the 0 leaves a value
    // the caller has already set. QApplication takes its own options, such as -platform, out of
    // argv, so argc below counts only what is left.
    QApplication application(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: PellmorUIGallery <folder>\n";
        return 2;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);
    QApplication::setWindowIcon(applicationIcon());

    QTemporaryDir dir;
    const QString bundle = dir.filePath("Orvane");
    // Version 1.2 is older than the 2.0 in the feeds below, which is what makes the checks find an
    // update.
    makeBundle(bundle, "1.2");
    const QString notes = "Faster seeking in long videos, captions that follow the player's "
                          "size, and a fix for downloads that stopped at 99 %.";
    std::vector<ModalSeen> seen;

    // Each checker must have finished a check before present(), as an idle one shows no window.
    auto installable = makeChecker(bundle, feedFor("2.0", notes, true));
    checkNow(*installable);
    grabNextModal("dialog-install", seen);
    UpdateAlert::present(*installable, [](const QUrl&) {});

    // The AppTranslocation folder in the path marks a copy that can't update itself in place, so
    // the same feed leads to the download dialog.
    auto downloadOnly =
        makeChecker(dir.filePath("AppTranslocation/Orvane"), feedFor("2.0", notes, true));
    checkNow(*downloadOnly);
    grabNextModal("dialog-download", seen);
    UpdateAlert::present(*downloadOnly, [](const QUrl&) {});

    auto failing = makeChecker(bundle, {}, {}, QString("Couldn't reach the update server."));
    checkNow(*failing);
    grabNextModal("alert-failed-check", seen);
    UpdateAlert::present(*failing, [](const QUrl&) {});

    // The banner above a page, in a main-window-sized window.
    ScriptedInstall script;
    auto checker = makeChecker(bundle, feedFor("2.0", notes, true), script.install());
    checkNow(*checker);
    QWidget window;
    window.resize(1100, 240);
    auto* stack = new QVBoxLayout(&window);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The text colour at a tenth of its opacity, so that the line suits light and dark palettes
    // alike.
    QColor hairline = window.palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.1f);
    stack->addWidget(new UpdateBanner(*checker, window.palette().color(QPalette::Highlight),
                                      hairline, {}, [](const QUrl&) {}));
    auto* page = new QLabel("The library page");
    page->setAlignment(Qt::AlignCenter);
    stack->addWidget(page, 1);
    window.show();
    save(window, "banner-notes");

    // The task is kept and waited for at the end, while the script decides when the install
    // reports and finishes. Reports are sent only once the script is running.
    auto installing = checker->installAvailableUpdate();
    orvane::testing::waitUntil([&] { return script.running(); });
    save(window, "banner-updating");

    UpdateProgressWindow::shared().show(*checker);
    // 14.2 of 38.5 MB is about 37 %, a bar that is visibly neither empty nor full.
    script.report(InstallStage::downloading(14'200'000, 38'500'000));
    save(*UpdateProgressWindow::shared().window(), "progress-downloading");
    script.report(InstallStage::relaunching());
    save(*UpdateProgressWindow::shared().window(), "progress-relaunching");

    // A long reason on purpose, to show how the banner copes with it, first at 1100 pixels wide
    // and then at 520.
    script.finish(InstallFailure::download(
        "the connection to the update server was reset before the download finished, after "
        "14.2 MB of 38.5 MB had arrived"));
    // The banner is grabbed only after the install task has ended and its failure has reached the
    // checker.
    orvane::testing::waitForTask(std::move(installing));
    save(window, "banner-failure");

    window.resize(520, 240);
    save(window, "banner-narrow");
    return 0;
}
