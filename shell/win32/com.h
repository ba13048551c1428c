// Small COM helpers: an owning interface pointer, a reference-counted base for the handlers
// and options we implement, and CoTaskMem string ownership.
#pragma once

#include <windows.h>

#include <atomic>
#include <objbase.h>
#include <string>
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

// Reference counting and QueryInterface for objects implementing one or more interfaces.
// Interfaces lists every interface the object answers for besides IUnknown.
template <typename... Interfaces> class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            (void)(((iid == __uuidof(Interfaces)) &&
                    (*out = static_cast<Interfaces*>(this), true)) ||
                   ...);
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    template <typename T, typename...> struct FirstOf { using type = T; };
    using First = typename FirstOf<Interfaces...>::type;
    std::atomic<ULONG> refs_{1};
};

// A string the runtime allocated with CoTaskMemAlloc.
class CoString {
public:
    CoString() = default;
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    ~CoString() { CoTaskMemFree(p_); }
    LPWSTR* put() {
        CoTaskMemFree(p_);
        p_ = nullptr;
        return &p_;
    }
    const wchar_t* get() const { return p_; }
    std::wstring str() const { return p_ ? std::wstring(p_) : std::wstring(); }

private:
    LPWSTR p_ = nullptr;
};

// A fresh CoTaskMemAlloc copy, as the runtime expects from our getters.
inline HRESULT co_copy(const std::wstring& text, LPWSTR* out) noexcept {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!p) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
    *out = p;
    return S_OK;
}

} // namespace shell::win32
