// The "Sending" box of the iPhone & iPad page: the links a phone asked to
// add, the video being copied, the send queue and the failed sends, each
// with the control that takes it back (or tries again). It hides itself
// while there is nothing on its way.
#pragma once

#include <QGroupBox>
#include <QPointer>

namespace orvane {

class KeyedRows;
class Sync;
struct ViewEnvironment;

class SendingBox : public QGroupBox {
    Q_OBJECT
public:
    SendingBox(const ViewEnvironment& env, Sync& sync, QWidget* parent = nullptr);

    // The row keys shown, in order: "link:<request id>", "sending:<id>",
    // "queue:<id>", "failed:<id>".
    QStringList rowKeys() const;
    QWidget* row(const QString& key) const;

    void refresh();

private:
    const ViewEnvironment& env_;
    QPointer<Sync> sync_;
    KeyedRows* rows_;
};

} // namespace orvane
