// What the iPhone & iPad page shows while the sync folder is missing: how
// the folder comes about, whether the iCloud Drive folder is there and that
// the page follows by itself. The iCloud Drive check runs once, when the
// view is made.
#pragma once

#include <QGroupBox>

namespace orvane {

class SyncSetupView : public QGroupBox {
    Q_OBJECT
public:
    static constexpr const char* chooseText = "Choose Sync Folder…";

    // The platform's iCloud Drive folder, under the home folder.
    static constexpr const char* driveFolder = "Library/Mobile Documents/com~apple~CloudDocs";

    explicit SyncSetupView(const QString& home, QWidget* parent = nullptr);

    bool driveFound() const { return driveFound_; }

signals:
    // "Choose Sync Folder…" was clicked.
    void chooseFolder();

private:
    bool driveFound_;
};

} // namespace orvane
