// The Comments page of the side panel: asks the model for the loaded
// video's comments whenever it comes on screen (the model fetches once per
// video), never while it is hidden (a hidden side panel, full screen), and
// lists them as rows kept by comment id. Web links open with the
// desktop's handler; timestamp links ("orvane-seek://245") seek the video.
#pragma once

#include "Models/Comment.h"

#include <QColor>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace orvane {

class CommentRow;
struct ViewEnvironment;

class CommentsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* seekScheme = "orvane-seek";

    CommentsPanel(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The comment's text as escaped rich text: its web links as anchors and
    // its timestamps as seek links in the accent colour, a timestamp inside
    // a web address taking over its own characters only.
    static QString linked(const Comment& comment, const QColor& accent);
    // The seconds of a timestamp link exactly as written: the seek scheme,
    // "://" and a decimal number, nothing else. Read from the text itself,
    // as a URL parser would take a number in the host position for an
    // address ("245" becomes "0.0.0.245").
    static std::optional<double> seekTime(const QString& link);

    // A clicked link: a timestamp seeks, an openable web or mail link goes
    // to the desktop, anything else (a broken timestamp too) does nothing.
    void follow(const QString& link);

    // The rows in list order.
    std::vector<CommentRow*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for the comments when the page is on screen and has none yet.
    void loadIfShown();
    void commentsChanged();
    void syncRows();

    const ViewEnvironment& env_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* unavailable_;
    QWidget* list_;
    QWidget* listContent_;
    QVBoxLayout* listLayout_;
    std::map<QString, CommentRow*> rows_;
};

} // namespace orvane
