// One video row of the Sending and In iCloud boxes: the thumbnail, the
// title, the device capsules and the status line, and the row's own
// controls at its right end. The boxes keep one row per video and set its
// parts again on every change of the engine.
#pragma once

#include "Models/LibraryEntry.h"
#include "OrvaneSync/SyncDevice.h"

#include <QColor>
#include <QWidget>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace orvane {

class Chip;
class ElidedLabel;
class Thumbnail;
struct ViewEnvironment;

class SyncRow : public QWidget {
    Q_OBJECT
public:
    SyncRow(const ViewEnvironment& env, QWidget* parent = nullptr);

    void setEntry(const LibraryEntry& entry);
    void setDetail(const QString& detail, const QColor& color);
    // One green capsule per device, then the grey "iCloud only" one.
    void setChips(const std::vector<sync::SyncDevice>& devices, bool cloudOnly);
    // Adds a control at the right end, after those added before.
    void addTrailing(QWidget* control);

    QString title() const;
    QString detail() const;
    // The capsules' texts in order.
    QStringList chipTexts() const;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Thumbnail* thumbnail_;
    ElidedLabel* title_;
    QHBoxLayout* chips_;
    std::vector<Chip*> chipViews_;
    QLabel* detail_;
    QHBoxLayout* trailing_;
};

} // namespace orvane
