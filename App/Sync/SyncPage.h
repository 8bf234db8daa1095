// The iPhone & iPad page: the header with what is in the sync folder, then
// either the set-up help (no folder yet) or the usage bar, the other
// devices, the Sending and In iCloud boxes; the rules always. It follows the
// engine's signals and switches between its two shapes by itself.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <map>

class QLabel;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orvane {

class DeviceCard;
class InCloudBox;
class SendingBox;
class Sync;
class SyncRulesView;
class SyncSetupView;
struct ViewEnvironment;

class SyncPage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int columnWidth = 820;

    // home is where the set-up help looks for the iCloud Drive folder.
    SyncPage(const ViewEnvironment& env, Sync& sync, QString home, QWidget* parent = nullptr);

    // The bytes of every video in the folder, and the limit in bytes.
    static std::int64_t bytesInCloud(const Sync& sync);
    static std::int64_t limitBytes(const Sync& sync);

    void refresh();

private:
    // "Choose Sync Folder…": the folder chooser, whose choice the engine
    // takes from then on.
    void chooseFolder();

    void refreshHeader();
    void refreshUsage();
    void refreshDevices();

    const ViewEnvironment& env_;
    QPointer<Sync> sync_;
    const QString home_;
    QVBoxLayout* column_;
    QLabel* subtitle_;
    QPushButton* showInFolder_;
    QPointer<SyncSetupView> setup_;
    QWidget* usage_;
    QProgressBar* usageBar_;
    QLabel* usageText_;
    QWidget* devices_;
    QHBoxLayout* devicesLayout_;
    std::map<std::string, DeviceCard*> cards_;
    SendingBox* sending_;
    InCloudBox* inCloud_;
    SyncRulesView* rules_;
};

} // namespace orvane
