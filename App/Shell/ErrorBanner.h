// The strip above the page that shows the model's error text, with a button
// that dismisses it.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    ErrorBanner(const ViewEnvironment& env, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
    QToolButton* dismiss_;
};

} // namespace orvane
