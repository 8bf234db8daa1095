/*
 * Fetches a picture over HTTP in a coroutine and paints it with an opacity that runs from 0 to 1.
 * setUrl raises a generation number and passes it to load, which accepts a result only if the
 * widget still exists and the number is still current. State changes go through setState, which
 * repaints and emits.
 */
#include "Shell/FadeInImage.h"

#include "Platform/Http/HttpClient.h"
#include "Shell/TextStyles.h"

#include <QCoroTask>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <exception>

namespace orvane {

FadeInImage::FadeInImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fadeInImage"));
}

void FadeInImage::setUrl(std::optional<QUrl> url) {
    if (url == url_)
        return;
    url_ = std::move(url);
    image_ = {};
    // Raised for an empty or invalid address too, so a download still under way for the previous
    // one is dropped when it ends.
    const auto generation = ++generation_;
    if (!url_ || !url_->isValid()) {
        setState(State::placeholder);
        return;
    }
    setState(State::loading);
    load(*url_, generation);
}

void FadeInImage::load(QUrl url, std::uint64_t generation) {
    QPointer<FadeInImage> self(this);
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = 16LL * 1024 * 1024;
    // The coroutine takes its data as parameters, which are kept in its own frame; captures would
    // be gone once load returns and the lambda with it.
    auto run = [](QPointer<FadeInImage> self, HttpRequest request,
                  std::uint64_t generation) -> QCoro::Task<> {
        QImage image;
        try {
            const HttpResponse response = co_await Http::fetchAsync(std::move(request));
            if (response.status == 200)
                image = QImage::fromData(response.body);
        } catch (const std::exception&) {
            // An unreachable address keeps the placeholder, like a bad answer.
        }
        if (!self || self->generation_ != generation)
            co_return;
        // A status other than 200, an exception and a body that does not decode all arrive here as
        // a null image.
        if (image.isNull()) {
            self->setState(State::failed);
            co_return;
        }
        self->image_ = std::move(image);
        self->setState(State::loaded);
        // As a child of the widget, the animation cannot outlive the raw pointer its handler
        // holds.
        auto* fade = new QVariantAnimation(self);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(200);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        QObject::connect(fade, &QVariantAnimation::valueChanged, self,
                         [widget = self.data()](const QVariant& value) {
                             widget->opacity_ = value.toDouble();
                             widget->update();
                         });
        self->opacity_ = 0;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    };
    run(self, std::move(request), generation);
}

void FadeInImage::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    update();
    emit stateChanged(state);
}

void FadeInImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), quaternaryColor(palette()));
    if (state_ != State::loaded || image_.isNull())
        return;
    // 16:9 filling the frame: the picture is cut, never letterboxed.
    const QSizeF frame = size();
    // The width leads first: a 160 by 160 frame gives 160 by 90, which is too low, so the height
    // leads instead and gives about 284 by 160, with about 62 cut off on either side.
    QSizeF shown(frame.width(), frame.width() * 9 / 16);
    if (shown.height() < frame.height())
        shown = QSizeF(frame.height() * 16 / 9, frame.height());
    const QRectF target((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.setOpacity(opacity_);
    painter.drawImage(target, image_);
}

} // namespace orvane
