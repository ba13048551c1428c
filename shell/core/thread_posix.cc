/*
 * Runs the caller's function on a joinable pthread with the requested stack size. The thread gets
 * only the address of body, which stays valid because the caller is held in the join until the
 * function returns.
 */
#include <pthread.h>
#include <string>
#include <system_error>

#include "core/thread.h"

namespace shell::core {
namespace {

void* trampoline(void* arg) noexcept {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

} // namespace

Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return make_error("thread", std::generic_category().message(rc));
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    // The pthread calls return their error code, so rc carries the first failure past the release
    // of attr to a single check.
    if (rc == 0)
        rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return make_error("thread", std::generic_category().message(rc) + " (os error " +
                                        std::to_string(rc) + ")");
    pthread_join(thread, nullptr);
    return ok();
}

} // namespace shell::core
