// What a side-panel page shows while it has nothing to list: a large
// symbol, a title and a line of explanation, centred.
#pragma once

#include <QWidget>

class QLabel;

namespace orvane {

class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString& title, const QString& symbol, const QString& description,
                    QWidget* parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel* title_;
    QLabel* description_;
};

} // namespace orvane
