// The browsing views' workbench: the shell's content fixture (offscreen
// widgets, the fake player's model, a throwaway library, a virtual clock)
// with a real download manager on a scripted download job: a started job
// stays running until the test finishes it, which writes the file and
// records it as the real job does. The view environment carries the
// manager, a recording opener and revealer.
#pragma once

#include "ContentFixture.h"
#include "Downloads/Downloads.h"
#include "TaskOutcome.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <coroutine>
#include <memory>

class QMenu;
class QAction;

namespace orvane::testing {

class BrowseFixture : public ContentFixture {
protected:
    BrowseFixture();
    ~BrowseFixture() override;

    // Stores an entry: duration, position, finished, channel as given.
    LibraryEntry store(const QString& id, const QString& title, double duration = 600,
                       double position = 0, bool finished = false);
    // Gives the entry a download record (a real file in the download folder).
    void markDownloaded(const QString& id, std::int64_t bytes = 1'200'000'000);
    // Lets posted work and the manager's delayed reconcile run.
    void settleDownloads();
    // Ends the running job of the id successfully.
    void finishJob(const QString& id);
    // Ends the running job of the id with an error of that text.
    void failJob(const QString& id, const QString& message);
    QUuid makeCollection(const QString& name, const QStringList& ids);

    // The titles of a menu's items (separators as "-"), after it filled itself.
    static QStringList titles(QMenu& menu);
    static QAction* item(QMenu& menu, const QString& title);

    std::unique_ptr<Downloads> downloads;
    std::unique_ptr<ViewEnvironment> browseEnv;
    QStringList started;  // ids the scripted job was started for
    QList<QUrl> opened;   // addresses handed to the desktop
    QStringList revealed; // files shown in the file manager

private:
    struct Gate {
        bool open = false;
        std::coroutine_handle<> waiter;
        std::optional<QString> error;
    };
    QCoro::Task<QString> job(QString id);
    QHash<QString, std::shared_ptr<Gate>> gates_;
};

} // namespace orvane::testing
