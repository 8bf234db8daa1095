#include "Player/MpvRenderContext.h"

#include "Player/MpvLibrary.h"

#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <span>
#include <stdexcept>
#include <string>

namespace orvane {

std::unique_ptr<MpvRenderContext> MpvRenderContext::software(std::shared_ptr<mpv_handle> mpv) {
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;
    if (const int status = MpvLibrary::load().renderContextCreate(&context, mpv.get(), params);
        status < 0)
        throw std::runtime_error(std::string("software render context refused: ") +
                                 MpvLibrary::load().errorString(status));
    return std::unique_ptr<MpvRenderContext>(new MpvRenderContext(std::move(mpv), context, true));
}

std::unique_ptr<MpvRenderContext> MpvRenderContext::openGL(std::shared_ptr<mpv_handle> mpv,
                                                           GetProcAddress getProcAddress,
                                                           void* glContext) {
    mpv_opengl_init_params init{getProcAddress, glContext};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;
    if (const int status = MpvLibrary::load().renderContextCreate(&context, mpv.get(), params);
        status < 0)
        throw std::runtime_error(std::string("OpenGL render context refused: ") +
                                 MpvLibrary::load().errorString(status));
    return std::unique_ptr<MpvRenderContext>(new MpvRenderContext(std::move(mpv), context, false));
}

MpvRenderContext::MpvRenderContext(std::shared_ptr<mpv_handle> mpv, mpv_render_context* context,
                                   bool software)
    : mpv_(std::move(mpv)), context_(context), software_(software) {}

MpvRenderContext::~MpvRenderContext() {
    // Waits for mpv to stop calling back; then the handle may go.
    MpvLibrary::load().renderContextSetUpdateCallback(context_, nullptr, nullptr);
    MpvLibrary::load().renderContextFree(context_);
}

void MpvRenderContext::updated(void* self) {
    auto* context = static_cast<MpvRenderContext*>(self);
    if (context->callback_)
        context->callback_();
}

void MpvRenderContext::setUpdateCallback(std::function<void()> callback) {
    MpvLibrary::load().renderContextSetUpdateCallback(context_, nullptr, nullptr);
    callback_ = std::move(callback);
    if (callback_)
        MpvLibrary::load().renderContextSetUpdateCallback(context_, &MpvRenderContext::updated,
                                                          this);
}

bool MpvRenderContext::frameWaiting() {
    return (MpvLibrary::load().renderContextUpdate(context_) & MPV_RENDER_UPDATE_FRAME) != 0;
}

namespace {
int blocksForTargetTime(MpvRenderContext::Pacing pacing) {
    return pacing == MpvRenderContext::Pacing::waitForDisplayTime ? 1 : 0;
}
} // namespace

void MpvRenderContext::renderSoftware(QImage& image, const char* mpvFormat, Pacing pacing,
                                      const char* caller) {
    if (!software_)
        throw std::logic_error(std::string(caller) + " needs a software render context");
    int dimensions[2] = {image.width(), image.height()};
    std::size_t stride = static_cast<std::size_t>(image.bytesPerLine());
    int block = blocksForTargetTime(pacing);
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(mpvFormat)},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (const int status = MpvLibrary::load().renderContextRender(context_, params); status < 0)
        throw std::runtime_error(std::string("software render failed: ") +
                                 MpvLibrary::load().errorString(status));
}

QImage MpvRenderContext::renderImage(QSize size, Pacing pacing) {
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(Qt::black);
    renderSoftware(image, "rgb0", pacing, "renderImage");
    return image;
}

void MpvRenderContext::renderInto(QImage& image) {
    if (image.format() != QImage::Format_RGB32 || image.isNull())
        throw std::logic_error("renderInto needs a Format_RGB32 image");
    // Format_RGB32 is B, G, R, X in memory on the little-endian machines
    // this runs on: mpv's bgr0. (Its bgra would write the opaque byte, but
    // clears the bars beside the picture to a transparent zero.)
    renderSoftware(image, "bgr0", Pacing::waitForDisplayTime, "renderInto");
    // The fourth byte is left as mpv found it; Qt copies RGB32 pixels as
    // they are, so a zero there would turn into transparency further on.
    // One run over the whole buffer (its lines hold no padding: 32-bit
    // pixels keep every line 4-byte aligned), which the compiler turns into
    // vector stores; asking the image per pixel cost the drawing thread more
    // than mpv's own conversion.
    const std::span pixels(reinterpret_cast<quint32*>(image.bits()),
                           static_cast<std::size_t>(image.sizeInBytes()) / sizeof(quint32));
    for (quint32& pixel : pixels)
        pixel |= 0xff000000u;
}

void MpvRenderContext::renderFramebuffer(int framebuffer, QSize size) {
    if (software_)
        throw std::logic_error("renderFramebuffer needs an OpenGL render context");
    mpv_opengl_fbo fbo{framebuffer, size.width(), size.height(), 0};
    int flipY = 1;
    int block = blocksForTargetTime(Pacing::drawAtOnce);
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    MpvLibrary::load().renderContextRender(context_, params);
}

void MpvRenderContext::reportSwap() {
    MpvLibrary::load().renderContextReportSwap(context_);
}

} // namespace orvane
