// The Acknowledgements tab: every outside project Orvane is built on or
// ships, with its licence, role and link, a "Licence" button where the
// bundle carries the text, and the transcoding helper's source notice. The
// lookups run afresh each time the tab is shown.
#pragma once

#include "Shell/Attributions.h"
#include "Shell/LicenceSheet.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QVBoxLayout;
class QLabel;
class QPushButton;

namespace orvane {

class Acknowledgements : public QWidget {
    Q_OBJECT
public:
    using Showing = std::pair<QString, QString>; // title, text

    explicit Acknowledgements(QWidget* parent = nullptr);

    // The licence text of a row's file among the bundle's resources.
    static std::optional<QString> text(const QString& file) { return Attributions::text(file); }

    // The licence the sheet shows; none while it is closed.
    const std::optional<Showing>& showing() const { return showing_; }
    void setShowing(std::optional<Showing> showing);
    LicenceSheet* sheet() const { return sheet_; }

    // Looks the licence texts and the source notice up again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        Attribution attribution;
        QPushButton* licence = nullptr;
        QLabel* source = nullptr; // the transcoding helper's row only
    };

    QWidget* makeRow(Row& row);

    std::vector<Row> rows_;
    std::optional<Showing> showing_;
    QPointer<LicenceSheet> sheet_;
};

} // namespace orvane
