// Owning pointer to a COM interface. adopt() takes over a reference the caller already owns;
// retain() takes a new one on a borrowed pointer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <objbase.h>
#include <utility>

namespace shell::win32 {

template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes a reference the caller already owns (out-parameters, new objects).
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Takes a new reference on a borrowed pointer (handler arguments).
    static ComPtr retain(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }

    void reset() {
        if (auto* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held first.
    T** put() {
        reset();
        return &p_;
    }

    template <typename U> ComPtr<U> query() const {
        ComPtr<U> out;
        if (p_ && FAILED(p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out.put()))))
            out.reset();
        return out;
    }

private:
    T* p_ = nullptr;
};

} // namespace shell::win32
