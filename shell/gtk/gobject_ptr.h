// Owning reference to a GObject. adopt() takes over a reference the caller was given
// (transfer full); ref() takes a new one on a borrowed pointer (transfer none). Floating
// references are sunk by ref(), so a widget we keep is never owned by its container alone.
#pragma once

#include <glib-object.h>
#include <memory>
#include <utility>

namespace shell::gtk {

template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
    static GObjectPtr ref(T* p) {
        if (p) g_object_ref_sink(G_OBJECT(p));
        return GObjectPtr(p);
    }
    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    T* get() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }

private:
    explicit GObjectPtr(T* p) : p_(p) {}
    T* p_ = nullptr;
};

// Owners for the few GLib values that are not GObjects.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GBytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GVariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GCharFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using GCharPtr = std::unique_ptr<gchar, GCharFree>;

} // namespace shell::gtk
