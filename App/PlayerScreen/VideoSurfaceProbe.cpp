/*
 * Finds out whether OpenGL runs on a graphics processor and records the result in Defaults. probe
 * chooses between GLX on X11 and Qt's own GL elsewhere, and both pass the driver's renderer name
 * to classify. remembered reads the record without touching GL, while refreshLater schedules a new
 * probe and hands its answer to remember.
 */
#include "PlayerScreen/VideoSurfaceProbe.h"

#include "Platform/Defaults/Defaults.h"

#include <QFuture>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <memory>
#include <optional>

// Last: Xlib defines None, Bool and the like as macros, which Qt's headers
// must not see.
// clang-format off
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
// clang-format on

#ifndef GLX_RENDERER_ACCELERATED_MESA
#define GLX_RENDERER_ACCELERATED_MESA 0x8186
#endif

namespace orvane::VideoSurfaceProbe {
namespace {

const QString rendererKey = QStringLiteral("videoRenderer");

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Hardware needs every sign to agree: a driver flag of true with the name "llvmpipe" is still
// software. Without a flag the name decides alone, and without a name the default Answer is
// returned.
Answer classify(const QString& name, std::optional<bool> accelerated) {
    if (name.isEmpty())
        return {};
    const bool software = accelerated ? !*accelerated : isSoftwareRendererName(name);
    return {software || isSoftwareRendererName(name) ? Renderer::software : Renderer::hardware,
            name};
}

// GLX on a display connection of its own: nothing here touches Qt's
// connection, so it may run beside the window's thread.
Answer probeGLX() {
    // Closes the connection on every return path; the deleter is not run for a null display.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr),
                                                              &XCloseDisplay);
    if (!display)
        return {};
    Display* const x = display.get();
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(x, &errorBase, &eventBase))
        return {};
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              None};
    int count = 0;
    const std::unique_ptr<GLXFBConfig, int (*)(void*)> configs(
        glXChooseFBConfig(x, DefaultScreen(x), attributes, &count), &XFree);
    if (!configs || count == 0)
        return {};
    const GLXFBConfig config = configs.get()[0];
    const GLXContext context = glXCreateNewContext(x, config, GLX_RGBA_TYPE, nullptr, True);
    if (!context)
        return {};
    // One pixel is enough: nothing is drawn, but the context needs a drawable to become current
    // before glGetString can answer.
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    const GLXPbuffer pbuffer = glXCreatePbuffer(x, config, size);
    Answer answer;
    if (pbuffer && glXMakeContextCurrent(x, pbuffer, pbuffer, context)) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // Empty means the driver was not able to say, which classify treats differently from
        // false.
        std::optional<bool> accelerated;
        const char* extensions = glXQueryExtensionsString(x, DefaultScreen(x));
        // The extension list is checked first because glXGetProcAddressARB may return a non-null
        // pointer even for a function the driver does not support.
        if (extensions && std::strstr(extensions, "GLX_MESA_query_renderer")) {
            using Query = Bool (*)(int, unsigned int*);
            if (auto query = reinterpret_cast<Query>(glXGetProcAddressARB(
                    reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")))) {
                unsigned int value = 0;
                if (query(GLX_RENDERER_ACCELERATED_MESA, &value))
                    accelerated = value != 0;
            }
        }
        // The name belongs to the driver, so it is copied into a QString while the context is
        // still current.
        answer = classify(name ? QString::fromUtf8(name) : QString(), accelerated);
        // Released first, since GLX puts off destroying a context for as long as it is current.
        glXMakeContextCurrent(x, None, None, nullptr);
    }
    if (pbuffer)
        glXDestroyPbuffer(x, pbuffer);
    glXDestroyContext(x, context);
    return answer;
}

// Qt's own GL on platforms other than X11 (Wayland, EGL): the surface must
// be made on the window's thread.
Answer probeQt() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // The surface takes the format the context really got, as makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    Answer answer = classify(name ? QString::fromUtf8(name) : QString(), std::nullopt);
    context.doneCurrent();
    return answer;
}

} // namespace

bool isSoftwareRendererName(const QString& name) {
    // Matches anywhere in the name and in any letter case. Built once on first use, which C++
    // keeps thread-safe, as probe may get here from a pool thread.
    static const QRegularExpression software(
        QStringLiteral("llvmpipe|softpipe|swrast|software rasterizer|swiftshader|"
                       "microsoft basic render|gdi generic"),
        QRegularExpression::CaseInsensitiveOption);
    return software.match(name).hasMatch();
}

bool probesOffThread() {
    return onX11();
}

Answer probe() {
    const QString platform = QGuiApplication::platformName();
    // These platforms get the default Answer without any GL call.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    return onX11() ? probeGLX() : probeQt();
}

Renderer remembered(const Defaults& defaults) {
    // Any value other than the exact word "hardware", an empty record included, counts as
    // software.
    return defaults.get<QString>(rendererKey, QString()) == QLatin1String("hardware")
               ? Renderer::hardware
               : Renderer::software;
}

void remember(Defaults& defaults, const Answer& answer) {
    const QString stored = defaults.get<QString>(rendererKey, QString());
    const bool hardware = answer.renderer == Renderer::hardware;
    // Software is what an empty record means already: nothing is written
    // for a display that never had a GL processor.
    if (stored.isEmpty() && !hardware)
        return;
    // A stored "hardware" is overwritten with "software" when the answer changes, not cleared; an
    // equal value is not written again.
    const QString value = hardware ? QStringLiteral("hardware") : QStringLiteral("software");
    if (stored != value)
        defaults.set(rendererKey, value);
}

// defaults is captured by reference and must outlive the pending work. If context is destroyed
// first, the record is left as it was.
void refreshLater(Defaults& defaults, QObject* context) {
    // The probe runs on a pool thread, but remember runs on context's thread, so the pool thread
    // never touches defaults.
    if (probesOffThread()) {
        (void)QtConcurrent::run(&probe).then(
            context, [&defaults](const Answer& answer) { remember(defaults, answer); });
        return;
    }
    // Waits for the event loop, so the caller is not held up; the probe then blocks context's
    // thread while it runs.
    QTimer::singleShot(0, context, [&defaults] { remember(defaults, probe()); });
}

} // namespace orvane::VideoSurfaceProbe
