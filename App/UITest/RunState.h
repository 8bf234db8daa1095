// What the stations of one UI test run share: the models, the report, the
// main window, whether the application became active, the video the run
// opened, the library as the run found it and the fixture playlist.
#pragma once

#include "SelfTest/CheckReporter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QTreeView;

namespace orvane {

class Defaults;
class Downloads;
class PlayerModel;
struct LibrarySnapshot;

namespace UITest {

struct RunState {
    PlayerModel& model;
    Downloads& downloads;
    CheckReporter& reporter;
    QPointer<QWidget> window;
    bool active = false;
    QString fixture;                           // the library key of the opened video
    QPointer<QTreeView> sidebarList;           // found by the sidebar stations
    const LibrarySnapshot* snapshot = nullptr; // the library as the run found it
    Defaults* defaults = nullptr;              // where the views read "libraryLayout"
    QString playlist;                          // the fixture playlist's link

    // "SELFTEST PASS ui: name — detail"; a failure is counted.
    void check(const QString& name, bool pass, const QString& detail = {}) {
        reporter.check(QStringLiteral("ui: ") + name, pass, detail);
    }
};

} // namespace UITest
} // namespace orvane
