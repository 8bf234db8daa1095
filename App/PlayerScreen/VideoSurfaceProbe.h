// Which way the video surface draws on this display: through OpenGL only
// where a GL driver does the work on a graphics processor; where GL itself
// runs on the processor (llvmpipe and its kin, as under Xvfb) mpv's software
// renderer costs less, since a GL surface in a window makes Qt compose the
// whole window through GL on every frame. The answer is remembered in the
// user's defaults: the window is made for GL before it is first shown, and
// asking the driver (loading it) costs tens of milliseconds the first frame
// should not wait for, so a start uses the remembered answer and a probe
// after the first frame keeps it current for the next start.
#pragma once

#include <QString>

class QObject;

namespace orvane {

class Defaults;

namespace VideoSurfaceProbe {

enum class Renderer { none, software, hardware };

struct Answer {
    Renderer renderer = Renderer::none;
    QString name; // the driver's GL_RENDERER text, empty without GL
};

// True for the names of GL drivers that rasterise on the processor.
bool isSoftwareRendererName(const QString& name);

// Asks the display's GL driver. On X11 it uses a connection of its own and
// may run on any thread; on other platforms only on the window's thread.
Answer probe();
// Whether probe() may run off the window's thread here.
bool probesOffThread();

// The answer of the last probe on this account, software when none was made.
Renderer remembered(const Defaults& defaults);
void remember(Defaults& defaults, const Answer& answer);
// Probes without making the window's thread wait where the platform lets
// it (else from the event loop) and remembers the answer; nothing arrives
// once context is gone.
void refreshLater(Defaults& defaults, QObject* context);

} // namespace VideoSurfaceProbe
} // namespace orvane
