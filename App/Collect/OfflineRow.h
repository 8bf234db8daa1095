// The one layout of the Offline page's rows: the video's thumbnail, its
// title over a detail line that says where the download stands, and the
// row kind's own controls at the trailing end. The row kinds fill it and
// update it in place as the download manager's state changes.
#pragma once

#include "Models/LibraryEntry.h"

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace orvane {

class ElidedLabel;
class Thumbnail;
struct ViewEnvironment;

class OfflineRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailWidth = 96;

    const QString& id() const { return id_; }
    QString detail() const;
    QColor detailColor() const { return detailColor_; }

protected:
    OfflineRow(const ViewEnvironment& env, const LibraryEntry& entry, QWidget* parent);

    // The entry shown (title and thumbnail) and the detail line.
    void show(const LibraryEntry& entry, const QString& detail, const QColor& color);
    void addTrailing(QWidget* view);
    QPushButton* addButton(const QString& title, const QString& name);
    // The colour of a failed or held row's detail.
    static QColor orange() { return QColor(0xff, 0x95, 0x00); }

    const ViewEnvironment& env_;

private:
    QString id_;
    Thumbnail* thumbnail_;
    ElidedLabel* title_;
    ElidedLabel* detail_;
    QColor detailColor_;
    QHBoxLayout* trailing_;
};

} // namespace orvane
