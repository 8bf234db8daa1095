// The strip of bulk actions at the bottom of a video list page while it has
// a selection: the count, clearing, adding to Up Next, downloading, filing
// into a collection and removing. It acts on the ids it is given and reports
// completion through done, with which the page empties its selection.
#pragma once

#include "Models/VideoCollection.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    SelectionBar(const ViewEnvironment& env, std::function<void()> done, QWidget* parent = nullptr);

    // The selected ids on the page in page order, and the page's collection.
    void setState(QStringList ids, std::optional<VideoCollection> collection);
    const QStringList& ids() const { return ids_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillCollections();

    const ViewEnvironment& env_;
    std::function<void()> done_;
    QStringList ids_;
    std::optional<VideoCollection> collection_;
    QLabel* count_;
    QToolButton* clear_;
    QPushButton* upNext_;
    QPushButton* download_;
    QPushButton* collections_;
    QMenu* collectionsMenu_;
    QPushButton* remove_;
};

} // namespace orvane
