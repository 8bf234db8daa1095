// The default save panel of clip exports, as a real dialog over a main
// window: its title, folder, suggested name, MPEG-4 filter and modality;
// cancelling gives nothing, saving gives the path. With ORVANE_SCREENSHOT
// set, the panel is also grabbed to that PNG file.
#include "Platform/Testing/QtPrinters.h"
#include "Player/ClipSavePanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

class ClipSavePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1200, 800);
        window.setWindowTitle(QStringLiteral("Orvane"));
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        request.message = QStringLiteral("Save 1:05–2:10 (1m) as a video");
        request.suggestedName = QStringLiteral("Test Pattern — Intro (1.05).mp4");
        request.folder = folder.path();
    }
    // Runs the panel, handing the open dialog to act once it shows.
    std::optional<QString> runPanel(std::function<void(QFileDialog&)> act) {
        QTimer::singleShot(300, [act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no modal file dialog is up";
            act(*dialog);
        });
        return ClipSavePanel::choose(request);
    }

    int argc = 1;
    char name[8] = "panel";
    char* argv[1] = {name};
    QApplication app{argc, argv};
    QMainWindow window;
    QTemporaryDir folder;
    ClipSaveRequest request;
};

TEST_F(ClipSavePanelTest, ThePanelOffersTheNameInTheDownloadFolderForMP4Only) {
    const std::optional<QString> chosen = runPanel([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), request.message);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog.parentWidget(), &window);
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("MPEG-4 movie (*.mp4)")});
        const QLineEdit* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), request.suggestedName);
        if (const QByteArray shot = qgetenv("ORVANE_SCREENSHOT"); !shot.isEmpty()) {
            window.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral(".window.png"));
            dialog.grab().save(QString::fromLocal8Bit(shot));
        }
        dialog.reject();
    });
    EXPECT_FALSE(chosen) << "cancelled";

    const std::optional<QString> saved =
        runPanel([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).fileName(), request.suggestedName);
    EXPECT_EQ(QFileInfo(*saved).dir().canonicalPath(), QDir(folder.path()).canonicalPath());
}

} // namespace
} // namespace orvane
