// The one render context of the player's video: mpv draws its frames into
// the surface that shows them, through OpenGL when the surface has a GL
// context, else with mpv's software renderer into an image (offscreen).
// Created by MpvPlayer, only once, and moved between the screens that show
// the video. One thread at a time: the window's thread, or the thread that
// draws a software context's frames; the update callback may come from any
// thread.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace orvane {

class MpvRenderContext {
public:
    // How mpv finds the OpenGL functions of the current context.
    using GetProcAddress = void* (*)(void* context, const char* name);

    // Whether a draw waits for its frame's display time. Only a thread that
    // does nothing else may wait there: the window's thread draws at once,
    // when mpv announces the frame, and is never held by mpv's clock.
    enum class Pacing { waitForDisplayTime, drawAtOnce };

    // Throws std::runtime_error when mpv refuses the context.
    static std::unique_ptr<MpvRenderContext> software(std::shared_ptr<mpv_handle> mpv);
    static std::unique_ptr<MpvRenderContext> openGL(std::shared_ptr<mpv_handle> mpv,
                                                    GetProcAddress getProcAddress, void* context);
    ~MpvRenderContext();
    MpvRenderContext(const MpvRenderContext&) = delete;
    MpvRenderContext& operator=(const MpvRenderContext&) = delete;

    bool isSoftware() const { return software_; }
    // Called, from any thread, whenever a new frame may be drawn.
    void setUpdateCallback(std::function<void()> callback);
    // True when mpv has a new frame to draw.
    bool frameWaiting();
    // The current frame at size, as 32-bit RGB (software contexts only).
    QImage renderImage(QSize size, Pacing pacing = Pacing::waitForDisplayTime);
    // The current frame into image, a Format_RGB32 image of the wanted size,
    // opaque as a widget's backing store wants it, so painting it is a plain
    // copy (software contexts only).
    void renderInto(QImage& image);
    // Draws the current frame into the bound framebuffer at once (GL
    // contexts only): the window's thread draws them, and mpv's wait for the
    // frame's time would hold every event behind it.
    void renderFramebuffer(int framebuffer, QSize size);
    // Tells mpv that the frame drawn last reached the screen, which its
    // timing of the next frames counts on when draws do not wait.
    void reportSwap();
    // Kept for the context's life: its maker counts living contexts by it.
    void holdToken(std::shared_ptr<const int> token) { token_ = std::move(token); }

private:
    MpvRenderContext(std::shared_ptr<mpv_handle> mpv, mpv_render_context* context, bool software);
    static void updated(void* self);
    // mpv's software renderer draws the current frame into image's pixels,
    // laid out as mpv's pixel format names them.
    void renderSoftware(QImage& image, const char* mpvFormat, Pacing pacing, const char* caller);

    std::shared_ptr<mpv_handle> mpv_; // outlives the context
    mpv_render_context* context_ = nullptr;
    bool software_ = false;
    std::function<void()> callback_;
    std::shared_ptr<const int> token_; // released after the context is freed
};

} // namespace orvane
