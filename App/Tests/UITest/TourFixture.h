// The tour's workbench: the application object of the shell's tests (real
// main window under the offscreen platform, fake player and engine, virtual
// clock), a tour folder of the test's own, a tour context whose lines are
// kept, and a driver that runs a tour task to its end in virtual time.
#pragma once

#include "QStringPrinter.h"
#include "ShellFixture.h"
#include "UITest/UITourContext.h"

#include <QCoroTask>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>

namespace orvane {
class MainWindow;
}

namespace orvane::testing {

class TourFixture : public ShellFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Arguments with "--uitour" and ORVANE_TOUR_DIR naming folder, or
    // whatever the test put in `environment`.
    TourContext context();
    // Runs task, moving the clock on 100 ms at a time, until it ends or
    // limit (virtual time) and a grace of two minutes of real time have
    // passed; true when it ended. With realTime the virtual clock keeps pace
    // with the real one.
    bool drive(QCoro::Task<> task, std::chrono::seconds limit = std::chrono::seconds(120),
               bool realTime = false);
    // The lines printed so far, without "SELFTEST " and the line feeds.
    QStringList lines() const;
    QString folderPath(const QString& name) const { return folder.filePath(name); }
    // Makes the application and shows its main window at size, on screen.
    void showMainWindow(QSize size);

    QTemporaryDir folder;
    std::map<QString, QString> environment;
    std::FILE* out = nullptr;
    MainWindow* window = nullptr; // after showMainWindow
};

} // namespace orvane::testing
