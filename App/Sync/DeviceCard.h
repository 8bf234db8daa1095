// The card of one other device on the iPhone & iPad page: its kind's
// symbol, its name, how many videos it holds and when it was last seen.
#pragma once

#include "OrvaneSync/SyncDevice.h"

#include <QFrame>

class QLabel;

namespace orvane {

class Clock;

class DeviceCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 260;

    DeviceCard(const Clock& clock, QWidget* parent = nullptr);

    void setDevice(const sync::SyncDevice& device);

    QString symbol() const;
    QString name() const;
    QString summary() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Clock& clock_;
    QLabel* symbol_;
    QLabel* name_;
    QLabel* summary_;
};

} // namespace orvane
