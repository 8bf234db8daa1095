// libmpv, opened when the player first needs it rather than when the
// application starts: with FFmpeg and everything FFmpeg links, loading it
// costs more than the rest of the start together. The functions the player
// calls, resolved once; load() may run on a worker ahead of the first use,
// so that the window's thread does not pay for it.
//
// Once mpv runs, only calls that never wait for mpv's core are offered: the
// window's thread is also the one that draws mpv's frames, and mpv's core
// waits on that thread while it reconfigures the video, so a call that
// waited for the core would stall both until mpv's own time-out. State is
// read from observed properties and asynchronous replies instead.
#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace orvane {

struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&::mpv_command_node_async) commandNodeAsync = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_report_swap) renderContextReportSwap = nullptr;

    // The library, loaded on the first call from any thread (later callers
    // wait for that one). Throws std::runtime_error when it cannot be
    // opened or lacks a function; every later call throws the same.
    static const MpvLibrary& load();
};

} // namespace orvane
