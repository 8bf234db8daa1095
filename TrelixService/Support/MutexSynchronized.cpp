/*
 * Builds the lock on pthread calls and hands the results of initialising, locking and unlocking to
 * one helper that prints the error and aborts.
 */
#include "Support/MutexSynchronized.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelix {
namespace {

// The pthread functions return the error number instead of setting errno, so result itself goes to
// strerror.
void check(int result, const char* call) {
    if (result != 0) {
        std::fprintf(stderr, "PThreadMutexLock: %s failed: %s\n", call, std::strerror(result));
        std::abort();
    }
}

} // namespace

PThreadMutexLock::PThreadMutexLock(MutexType type) {
    if (type == MutexType::recursive) {
        pthread_mutexattr_t attributes;
        check(pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
        check(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE),
              "pthread_mutexattr_settype");
        check(pthread_mutex_init(&mutex_, &attributes), "pthread_mutex_init");
        // An initialised mutex no longer depends on its attributes object.
        check(pthread_mutexattr_destroy(&attributes), "pthread_mutexattr_destroy");
    } else {
        // Null attributes select the default type, which a thread must not lock again while
        // holding it.
        check(pthread_mutex_init(&mutex_, nullptr), "pthread_mutex_init");
    }
}

PThreadMutexLock::~PThreadMutexLock() { pthread_mutex_destroy(&mutex_); }

void PThreadMutexLock::lock() { check(pthread_mutex_lock(&mutex_), "pthread_mutex_lock"); }

void PThreadMutexLock::unlock() { check(pthread_mutex_unlock(&mutex_), "pthread_mutex_unlock"); }

} // namespace trelix
