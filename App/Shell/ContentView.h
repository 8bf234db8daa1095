// What the main window shows below its title strip: the update banner, the
// error banner and the page (the library, the player or the empty state;
// each made once and switched). It opens the window's sheets and prompts
// when the model's fields ask for them and resets those fields on any
// dismissal, takes dropped links, opens Settings on request, and follows the
// window's full screen.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QDialog;
class QMimeData;
class QStackedWidget;

namespace orvane {

class ErrorBanner;
class FullScreenObserver;
class Library;
class TitlebarRow;
struct ViewEnvironment;

class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Page { library, empty, player };

    explicit ContentView(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~ContentView() override;

    // The title-bar row sits at the top of the view until the window takes
    // it into its title strip.
    TitlebarRow* titlebarRow() const { return titlebarRow_; }
    TitlebarRow* releaseTitlebarRow();
    FullScreenObserver& fullScreenObserver() const { return *fullScreen_; }

    Page page() const { return page_; }
    // The page's widget; none for the player page before a video showed.
    QWidget* pageWidget(Page page) const;
    bool isFullScreen() const;
    // The New Collection name typed so far.
    const QString& newName() const { return newName_; }

    // The remove confirmation's title for these ids.
    static QString removeTitle(const QStringList& ids, const Library& library);
    // The encoded links of a drop that classify, in order; none when nothing
    // in it does (a refused drop).
    static std::optional<QStringList> droppedLinks(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's other parts (the title strip, the menu bar) take no drops
    // of their own: a drop there reaches the window, which hands it here.
    void takeDropsOf(QWidget* window);
    void refresh();
    QWidget* playerPage();
    void updateTitle();
    void followSheets();
    void openNewCollection();
    void createCollection();
    void openRemoveConfirmation();

    const ViewEnvironment& env_;
    TitlebarRow* titlebarRow_;
    QWidget* titlebarSeparator_;
    QWidget* updateBanner_;
    ErrorBanner* errorBanner_;
    QStackedWidget* pages_;
    QWidget* libraryPage_;
    QWidget* emptyPage_;
    QWidget* playerPage_ = nullptr;
    bool makingPlayerPage_ = false;
    FullScreenObserver* fullScreen_;
    QPointer<QWidget> dropWindow_;
    Page page_ = Page::library;
    bool errorShown_ = false;
    QString newName_;
    QPointer<QDialog> shortcuts_;
    QPointer<QDialog> addVideos_;
    QPointer<QDialog> newCollection_;
    QPointer<QDialog> removeConfirmation_;
};

} // namespace orvane
