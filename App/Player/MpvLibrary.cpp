#include "Player/MpvLibrary.h"

#include "Posix/SharedObject.h"

#include <string>

namespace orvane {

namespace {

// The shared object of the client API this code was built against.
std::string libraryName() {
    return "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
}

MpvLibrary opened() {
    // Kept open for the life of the process: mpv's threads run its code.
    static const posix::SharedObject library(libraryName());
    MpvLibrary functions;
    const auto resolve = [](auto& function, const char* name) {
        library.resolve(function, name);
    };
    resolve(functions.create, "mpv_create");
    resolve(functions.initialize, "mpv_initialize");
    resolve(functions.terminateDestroy, "mpv_terminate_destroy");
    resolve(functions.setOptionString, "mpv_set_option_string");
    resolve(functions.free, "mpv_free");
    resolve(functions.observeProperty, "mpv_observe_property");
    resolve(functions.setWakeupCallback, "mpv_set_wakeup_callback");
    resolve(functions.waitEvent, "mpv_wait_event");
    resolve(functions.setPropertyAsync, "mpv_set_property_async");
    resolve(functions.getPropertyAsync, "mpv_get_property_async");
    resolve(functions.commandNodeAsync, "mpv_command_node_async");
    resolve(functions.commandAsync, "mpv_command_async");
    resolve(functions.freeNodeContents, "mpv_free_node_contents");
    resolve(functions.errorString, "mpv_error_string");
    resolve(functions.renderContextCreate, "mpv_render_context_create");
    resolve(functions.renderContextFree, "mpv_render_context_free");
    resolve(functions.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback");
    resolve(functions.renderContextUpdate, "mpv_render_context_update");
    resolve(functions.renderContextRender, "mpv_render_context_render");
    resolve(functions.renderContextReportSwap, "mpv_render_context_report_swap");
    return functions;
}

} // namespace

const MpvLibrary& MpvLibrary::load() {
    // A failed first load throws from here on every call: the static is
    // initialised again on each, and dlopen fails the same way.
    static const MpvLibrary functions = opened();
    return functions;
}

} // namespace orvane
