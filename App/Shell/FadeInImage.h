// A remote picture (a thumbnail) that fades in once it has loaded; a neutral
// placeholder while it loads, when it fails and when there is no address.
// Drawn at 16:9, filling the frame.
#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace orvane {

class FadeInImage : public QWidget {
    Q_OBJECT
public:
    enum class State { placeholder, loading, loaded, failed };

    explicit FadeInImage(QWidget* parent = nullptr);

    // Starts loading the picture at url (none: the placeholder stays).
    void setUrl(std::optional<QUrl> url);
    const std::optional<QUrl>& url() const { return url_; }
    State state() const { return state_; }
    const QImage& image() const { return image_; }

    QSize sizeHint() const override { return {160, 90}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }

signals:
    void stateChanged(orvane::FadeInImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(QUrl url, std::uint64_t generation);
    void setState(State state);

    std::optional<QUrl> url_;
    QImage image_;
    State state_ = State::placeholder;
    std::uint64_t generation_ = 0; // the newest address wins
    double opacity_ = 1;
};

} // namespace orvane
