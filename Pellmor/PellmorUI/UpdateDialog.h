// The modal window that offers an available update: the application's icon,
// a bold title, the body text and a row of buttons, index 0 the default
// (Return) and the last, when there are several, the cancel button (Escape).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;

namespace orvane::pellmor {

struct UpdateDialogView {
    QString title;
    QString message;
    QStringList buttons;             // at least one; index 0 is the default
    std::function<void(int)> choose; // called with the pressed button's index
};

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(UpdateDialogView view, QWidget* parent = nullptr);

    // Shows the dialog application-modally, centred, and returns the index
    // of the pressed button; a modal loop that ends without a press (the
    // application quitting) gives the last index.
    static int run(const QString& title, const QString& body, const QStringList& buttons);

    QPushButton* button(int index) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

public slots:
    void reject() override;

private:
    void press(int index);

    UpdateDialogView view_;
    QList<QPushButton*> buttons_;
};

} // namespace orvane::pellmor
