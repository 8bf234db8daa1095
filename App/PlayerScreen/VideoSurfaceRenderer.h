// Draws a software render context's frames on a thread of its own, so the
// window's thread only hears that a frame is done and copies it to the
// screen. mpv's render call may wait for the frame's due time; that wait
// and the picture's conversion belong to this thread, never to the window.
// Frames are drawn at the size the surface last asked for; a hidden surface
// asks for none and nothing is drawn.
#pragma once

#include <QImage>
#include <QSize>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

class MpvRenderContext;

class VideoSurfaceRenderer {
public:
    // frameDone is called on the drawing thread once per frame the window
    // has not yet taken; it should only post to the window's thread.
    VideoSurfaceRenderer(std::unique_ptr<MpvRenderContext> context,
                         std::function<void()> frameDone);
    // Stops the thread; the context is freed on it.
    ~VideoSurfaceRenderer();
    VideoSurfaceRenderer(const VideoSurfaceRenderer&) = delete;
    VideoSurfaceRenderer& operator=(const VideoSurfaceRenderer&) = delete;

    // Pixels to draw at, for a screen of this device pixel ratio; empty
    // stops drawing. A new size redraws the frame.
    void setSize(QSize pixels, qreal ratio);
    // The newest finished frame, or a null image when none is newer than the
    // last one taken. Taking re-arms frameDone.
    QImage takeFrame();

    struct Counts {
        int drawn = 0;    // frames the thread finished
        int replaced = 0; // finished frames a newer one replaced before the window took it
    };
    Counts counts() const;

private:
    void run(std::stop_token stop);
    QImage& freeBuffer(QSize size);

    std::unique_ptr<MpvRenderContext> context_; // used on the thread only
    const std::function<void()> frameDone_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool updated_ = false; // mpv has something new
    QSize size_;
    qreal ratio_ = 1;
    QImage finished_; // drawn, not yet taken
    bool announced_ = false;
    Counts counts_;

    // Images are reused so that a frame does not fault in fresh pages; one
    // is free whenever the window holds at most two.
    std::array<QImage, 3> buffers_;
    std::jthread thread_; // last: starts once everything above exists
};

} // namespace orvane
