// What the stations of one UI test run share: the models, the report, the
// main window, whether the application became active, and the video the run
// opened.
#pragma once

#include "SelfTest/CheckReporter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QTreeView;

namespace orvane {

class Downloads;
class PlayerModel;

namespace UITest {

struct RunState {
    PlayerModel& model;
    Downloads& downloads;
    CheckReporter& reporter;
    QPointer<QWidget> window;
    bool active = false;
    QString fixture;                 // the library key of the opened video
    QPointer<QTreeView> sidebarList; // found by the sidebar stations

    // "SELFTEST PASS ui: name — detail"; a failure is counted.
    void check(const QString& name, bool pass, const QString& detail = {}) {
        reporter.check(QStringLiteral("ui: ") + name, pass, detail);
    }
};

} // namespace UITest
} // namespace orvane
