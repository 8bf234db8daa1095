// The sheet that shows one component's licence text over the settings
// window, closed by "Done" (also Return) or any other dismissal.
#pragma once

#include <QDialog>
#include <QString>

namespace orvane {

class LicenceSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 560;
    static constexpr int fixedHeight = 440;

    LicenceSheet(const QString& title, const QString& text, QWidget* parent);
};

} // namespace orvane
