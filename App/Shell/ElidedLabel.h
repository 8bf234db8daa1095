// A one-line label that gives up its width before its neighbours do and
// cuts its text at the end with an ellipsis; the full text is its tooltip.
// Always plain text.
#pragma once

#include <QWidget>

namespace orvane {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace orvane
