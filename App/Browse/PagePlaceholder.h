// The placeholder a page shows in place of content it cannot show: a large
// faint symbol, a title and, when given, a description under it, centred in
// all the room it has.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace orvane {

class PagePlaceholder : public QWidget {
    Q_OBJECT
public:
    PagePlaceholder(const QString& title, const QString& symbol, const QString& description = {},
                    QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    QString symbol() const;

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_ = nullptr;
};

} // namespace orvane
