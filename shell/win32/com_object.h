// The reference-counted base for the COM objects we implement (handlers, options).
#pragma once

#include <windows.h>

#include <atomic>
#include <objbase.h>

namespace shell::win32 {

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

} // namespace shell::win32
