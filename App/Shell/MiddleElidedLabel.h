// A one-line label that keeps its whole text and shows as much of it as
// fits, cutting the middle ("~/Videos/…/Orvane") rather than the end.
#pragma once

#include <QLabel>
#include <QString>

namespace orvane {

class MiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace orvane
