// The slim strip at the top of the main window while a newer release is on
// offer and not dismissed: the version, the notes or the last install
// failure on one line, the one action that fits, and a close button. It
// holds no state of its own; it redraws whenever the checker changes.
#pragma once

#include "UpdateAlert.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace orvane::pellmor {

class UpdateChecker;

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    // Moves the banner in (entering true) or out; it must leave the banner
    // visible or hidden accordingly once done. The default shows or hides it
    // at once.
    using Transition = std::function<void(QWidget& banner, bool entering)>;

    static constexpr int rowHeight = 34;

    UpdateBanner(UpdateChecker& checker, QColor accent, QColor hairline, Transition transition = {},
                 UpdateAlert::Opener open = UpdateAlert::openInBrowser, QWidget* parent = nullptr);

    // Whether the checker has a release to offer, so the banner takes space.
    bool isOffering() const { return offering_; }

signals:
    void offeringChanged(bool offering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showDetail();
    void act();
    QString downloadHelp() const;

    UpdateChecker& checker_;
    QColor accent_;
    QColor hairline_;
    Transition transition_;
    UpdateAlert::Opener open_;
    bool offering_ = false;
    bool detailIsFailure_ = false;
    QString detailText_;

    QWidget* row_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* updating_;
    QPushButton* action_;
    QToolButton* dismiss_;
    QWidget* line_;
};

} // namespace orvane::pellmor
