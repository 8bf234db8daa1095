// A symbolic theme icon drawn in the application palette's text colour at
// the time it is drawn: the desktop's symbolic icons come in one dark grey,
// which vanishes on a dark palette. Each mode takes its own colour (the
// disabled text colour, the highlighted text colour for a selection).
#pragma once

#include <QIconEngine>

namespace orvane {

class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QIcon source);

    // The colour a symbol is drawn in for mode under palette.
    static QColor colour(const QPalette& palette, QIcon::Mode mode);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    QIcon source_;
};

} // namespace orvane
