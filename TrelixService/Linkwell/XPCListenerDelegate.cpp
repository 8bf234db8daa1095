/*
 * Ties a listener to an object that is both its delegate and the exported object of the
 * connections it accepts. resume() sets the delegate before the listener starts. For the process's
 * own service listener, the service class then gives the calling thread to ServiceProcess::run(),
 * which resumes the listener itself.
 */
#include "Linkwell/XPCListenerDelegate.h"

#include "Linkwell/ServiceProcess.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace linkwell {

XPCListenerDelegate::XPCListenerDelegate(ListenerMode mode, Interface interface,
                                         std::shared_ptr<Listener> listener)
    : mode_(mode), interface_(std::move(interface)), listener_(std::move(listener)) {
    if (!listener_) {
        listener_ = mode_ == ListenerMode::service ? Listener::service() : Listener::anonymous();
        if (!listener_) {
            ::syslog(LOG_ERR, "XPCListenerDelegate->not started as a service by a client");
            std::fprintf(stderr, "This program is a service; its client starts it.\n");
            std::exit(EXIT_FAILURE);
        }
    }
}

bool XPCListenerDelegate::shouldAcceptNewConnection(const std::shared_ptr<Connection>& connection) {
    // Interface and object are set before the resume, so that the first message already finds its
    // target.
    connection->setExportedInterface(interface_);
    connection->setExportedObject(shared_from_this());
    connection->resume();
    return true;
}

void XPCListenerDelegate::resume() {
    // The listener holds its delegate weakly: the creator keeps it alive.
    listener_->setDelegate(std::static_pointer_cast<ListenerDelegate>(shared_from_this()));
    listener_->resume();
}

void XPCListenerDelegate::suspend() {
    listener_->suspend();
}

void XPCListenerDelegate::invalidate() {
    listener_->invalidate();
}

XPCServiceListenerDelegate::XPCServiceListenerDelegate(Interface interface,
                                                       std::shared_ptr<Listener> listener)
    : XPCListenerDelegate(ListenerMode::service, std::move(interface), std::move(listener)) {}

void XPCServiceListenerDelegate::resume() {
    // This compares the listener itself, not the mode: one other than the process's own takes the
    // plain path, which returns to the caller.
    if (listener() != Listener::service()) {
        XPCListenerDelegate::resume();
        return;
    }
    listener()->setDelegate(std::static_pointer_cast<ListenerDelegate>(shared_from_this()));
    ServiceProcess::shared().run(*listener(), [this] { clientsDisconnected(); });
}

// The null listener makes the base constructor create an anonymous one.
XPCAnonymousListenerDelegate::XPCAnonymousListenerDelegate(Interface interface)
    : XPCListenerDelegate(ListenerMode::anonymous, std::move(interface), nullptr) {}

} // namespace linkwell
