// The device-sync views' workbench: the browsing fixture (offscreen widgets,
// the fake player's model, a throwaway library, a virtual clock, a download
// manager) with the real sync engine on a temporary sync folder, the fake
// phone writing into it, and a share presenter that records what it is
// handed. The view environment carries the sync views.
#pragma once

#include "BrowseFixture.h"
#include "OrvaneSync/SyncFolder.h"
#include "OrvaneSync/SyncVideo.h"
#include "Platform/Desktop/SharePresenter.h"
#include "Platform/Testing/QtPrinters.h"
#include "Sync/Sync.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace orvane::testing {

class RecordingPresenter : public SharePresenter {
public:
    void present(const QUrl& item) override { items.append(item); }
    QList<QUrl> items;
};

class SyncViewFixture : public BrowseFixture {
protected:
    SyncViewFixture();
    ~SyncViewFixture() override;

    Sync& sync() { return *model->sync(); }
    const ViewEnvironment& views() const { return *browseEnv; }

    // Creates the sync folder's areas.
    void makeFolder();
    // A library video of the length (seconds).
    LibraryEntry libraryVideo(const QString& id, double duration = 600);
    // A copy in the folder as a send leaves it (record and file), of a
    // library video sent by hand.
    sync::SyncVideo putInFolder(const QString& id, std::int64_t bytes = 1000,
                                const std::string& codec = "avc1.640028",
                                std::optional<std::int64_t> height = std::nullopt);
    // The fake phone's command line, with the folder after the command word.
    void phone(std::vector<std::string> args);
    // The fake phone writes an add request; its id (upper case).
    QString phoneAddRequest(const std::optional<std::string>& url, const std::string& name);
    // A device record written as a phone writes it, seen `ago` seconds
    // before the virtual clock's now.
    void device(const std::string& id, const std::string& name, sync::SyncDevice::Kind kind,
                const std::vector<std::string>& downloaded, double ago = 0);
    // One poll, and the posted work after it.
    void poll();
    // Sets the engine's rules as the rules form would.
    void setRules(const std::function<void(sync::SyncRules&)>& edit);

    // A video with a download of ffmpeg-made media and a thumbnail that the
    // loopback server holds back: once sent, its send stays running until
    // the thumbnail comes (or the send is taken back).
    void startHeldSend(const QString& id);

    QTemporaryDir syncTemp;
    std::filesystem::path root;
    sync::SyncFolder folder;
    RecordingPresenter presenter;
};

} // namespace orvane::testing
