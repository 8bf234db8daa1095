// The General tab of the settings window: the automatic update checks and
// the version, the download folder, the resolver engine's version with its
// update and roll-back, and the DASH switch. Preferences go to the user
// defaults only when their control changes; an absent key, or one holding
// another type, reads as the default.
#pragma once

#include "Resolver/Engine.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane {

class Defaults;
class MiddleElidedLabel;

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a folder, starting at start; none on cancel.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent, QString start)>;

    static constexpr const char* forceDASHKey = "forceDASH";
    static constexpr const char* autoUpdatesKey = "Pellmor.automaticChecks";
    static constexpr const char* downloadFolderKey = "downloadFolder";

    // A null engine counts as none, as in a build without the engine folder.
    GeneralSettings(std::shared_ptr<Engine> engine, Defaults& defaults,
                    FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    // The application's engine, as the shared pointer the tab keeps.
    static std::shared_ptr<Engine> applicationEngine();
    // An application-modal folder dialog whose confirm button reads "Choose",
    // opened at the nearest folder of start that exists.
    static std::optional<QString> chooseWithDialog(QWidget* parent, QString start);
    // path when it is a folder, else its nearest ancestor that is one (the
    // home folder when none is): a folder dialog opened at a folder that
    // does not exist yet shows the working folder instead.
    static QString nearestExistingFolder(const QString& path);

    // The "Version" row: "shortVersion" of the bundle's Info.json; "dev"
    // when there is none or it is not text.
    static QString applicationVersion();
    // The text of a finished update, roll-back, or failure.
    static QString updateText(const Engine::UpdateResult& result);
    static QString rollbackText(bool rolledBack);

    bool isBusy() const { return busy_; }
    const std::optional<QString>& status() const { return status_; }
    QString downloadFolder() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder();
    void checkForUpdate();
    void rollBack();
    // Marks the tab busy and runs action (posted to the event loop, so the
    // click returns first); its outcome is written only while the tab exists.
    void run(std::function<QCoro::Task<QString>(std::shared_ptr<Engine>)> action);
    void finish(QString status);
    void refresh();

    std::shared_ptr<Engine> engine_;
    Defaults& defaults_;
    FolderChooser chooseFolder_;
    std::optional<QString> status_;
    bool busy_ = false;

    QCheckBox* autoUpdates_ = nullptr;
    MiddleElidedLabel* folder_ = nullptr;
    QLabel* engineVersion_ = nullptr;
    QWidget* engineRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QCheckBox* forceDASH_ = nullptr;
};

} // namespace orvane
