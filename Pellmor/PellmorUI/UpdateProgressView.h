// The progress window's content: icon, "Updating <app>", the version, a bar
// that follows the download, the stage in words, and Cancel until the
// install is relaunching.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane::pellmor {

class UpdateChecker;

class UpdateProgressView : public QWidget {
    Q_OBJECT
public:
    // A frameless top-level window, not modal. dismiss closes it.
    UpdateProgressView(UpdateChecker& checker, std::function<void()> dismiss,
                       QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void cancel();

    UpdateChecker& checker_;
    std::function<void()> dismiss_;
    bool wasInstalling_;
    QLabel* version_;
    QProgressBar* bar_;
    QLabel* stage_;
    QLabel* reopen_;
    QPushButton* cancel_;
};

} // namespace orvane::pellmor
