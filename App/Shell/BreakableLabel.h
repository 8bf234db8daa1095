// Outside text (titles, descriptions, comments, channel names) that wraps
// even where it has no blank: a run of letters too long for any line (a
// row of "=", a long address) gets invisible break opportunities, so it
// wraps at the panel's edge instead of widening the panel. What the user
// copies from the label is the text as written, without them.
#pragma once

#include <QLabel>

namespace orvane {

// The break opportunity put into long runs (zero width space).
inline constexpr char16_t softBreak = u'\u200B';
// Runs of more characters than this without a break get opportunities.
inline constexpr int longestUnbrokenRun = 16;

// text with a soft break after every longestUnbrokenRun characters of a
// run that has no blank, no hyphen and no other break of its own.
QString breakableText(const QString& text);
// text without the soft breaks breakableText put in.
QString withoutSoftBreaks(QString text);

class BreakableLabel : public QLabel {
    Q_OBJECT
public:
    explicit BreakableLabel(QWidget* parent = nullptr);

    // Shows plain text, wrapped, breakable anywhere it has to be.
    void setPlainText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace orvane
