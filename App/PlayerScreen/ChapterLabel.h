// The title of the chapter being played, beside the time readout. It gives
// up its room before the control bar's other items, shows nothing once it
// is narrower than 70 pixels, and keeps the full title as its hover tip.
#pragma once

#include <QWidget>

namespace orvane {

struct ViewEnvironment;

class ChapterLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int roomyWidth = 70;

    explicit ChapterLabel(const ViewEnvironment& env, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isRoomy() const { return width() >= roomyWidth; }
    // What is drawn now: the title, cut at the end to fit; empty when not roomy.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    const ViewEnvironment& env_;
    QString title_;
};

} // namespace orvane
