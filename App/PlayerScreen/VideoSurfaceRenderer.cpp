#include "PlayerScreen/VideoSurfaceRenderer.h"

#include "Library/Log.h"
#include "Player/MpvRenderContext.h"

#include <exception>

namespace orvane {

VideoSurfaceRenderer::VideoSurfaceRenderer(std::unique_ptr<MpvRenderContext> context,
                                           std::function<void()> frameDone)
    : context_(std::move(context)), frameDone_(std::move(frameDone)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

VideoSurfaceRenderer::~VideoSurfaceRenderer() {
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void VideoSurfaceRenderer::setSize(QSize pixels, qreal ratio) {
    {
        const std::lock_guard lock(mutex_);
        if (size_ == pixels && ratio_ == ratio)
            return;
        size_ = pixels;
        ratio_ = ratio;
    }
    wake_.notify_all();
}

QImage VideoSurfaceRenderer::takeFrame() {
    const std::lock_guard lock(mutex_);
    announced_ = false;
    return std::exchange(finished_, QImage());
}

VideoSurfaceRenderer::Counts VideoSurfaceRenderer::counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

QImage& VideoSurfaceRenderer::freeBuffer(QSize size) {
    // A buffer only this object holds can be drawn into without a copy.
    for (QImage& buffer : buffers_)
        if (buffer.size() == size && buffer.isDetached())
            return buffer;
    for (QImage& buffer : buffers_)
        if (buffer.isNull() || buffer.isDetached()) {
            buffer = QImage(size, QImage::Format_RGB32);
            return buffer;
        }
    // The window holds every buffer (it cannot, taking one frame at a
    // time); a fresh image keeps drawing correct.
    buffers_[0] = QImage(size, QImage::Format_RGB32);
    return buffers_[0];
}

void VideoSurfaceRenderer::run(std::stop_token stop) {
    context_->setUpdateCallback([this] {
        {
            const std::lock_guard lock(mutex_);
            updated_ = true;
        }
        wake_.notify_all();
    });
    QSize drawnSize;
    while (!stop.stop_requested()) {
        QSize size;
        qreal ratio = 1;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [&] { return updated_ || size_ != drawnSize; });
            if (stop.stop_requested())
                break;
            updated_ = false;
            size = size_;
            ratio = ratio_;
        }
        // mpv wants its update answered on the thread that draws, even when
        // no frame is drawn.
        const bool fresh = context_->frameWaiting();
        if (size.isEmpty()) {
            drawnSize = size;
            continue;
        }
        if (!fresh && size == drawnSize)
            continue;
        QImage& buffer = freeBuffer(size);
        try {
            context_->renderInto(buffer);
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("video surface: ") + QString::fromUtf8(error.what()));
            drawnSize = size;
            continue;
        }
        drawnSize = size;
        // Set here, where the buffer is not shared: on the window's thread
        // it would copy the frame.
        buffer.setDevicePixelRatio(ratio);
        bool announce = false;
        {
            const std::lock_guard lock(mutex_);
            ++counts_.drawn;
            if (!finished_.isNull())
                ++counts_.replaced;
            finished_ = buffer;
            announce = !std::exchange(announced_, true);
        }
        if (announce)
            frameDone_();
    }
    // mpv stops calling back before the context goes, here on its thread.
    context_.reset();
}

} // namespace orvane
