/*
 * Implements the options object the runtime reads when an environment is created. The
 * constructor's three strings and the defaults of the other fields are what the getters report
 * until a setter changes them. Small helpers carry the shared rules for null pointers, empty
 * strings and exceptions, so most accessors only name their field.
 */
#include "win32/options.h"

#include "win32/co_string.h"
#include "win32/com_object.h"

namespace shell::win32 {
namespace {

// An empty value is a success with a null pointer, which lets the caller tell an unset option from
// a failed call. Other values go out as a copy, because under COM rules the caller frees the
// string it receives.
HRESULT get_string(const std::wstring& value, LPWSTR* out) noexcept {
    if (!out) return E_POINTER;
    if (value.empty()) {
        *out = nullptr;
        return S_OK;
    }
    return co_copy(value, out);
}

// Null empties the field, which the matching getter then reports as NULL. The assignment may
// allocate and throw; since this function and the setters are noexcept, an escaping exception
// would end the process, so it becomes a result code here.
HRESULT put_string(std::wstring& slot, LPCWSTR value) noexcept {
    try {
        slot = value ? value : L"";
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// T is deduced from both the value and the pointer, so a field and its getter's parameter must
// have the same type, BOOL or int.
template <typename T> HRESULT get_value(T value, T* out) noexcept {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// Each numbered interface brings its own accessors and is listed as a separate base, so supporting
// a further one means adding it here together with its methods. The fields are plain values
// without a lock.
class EnvironmentOptions final
    : public ComObject<wv2::ICoreWebView2EnvironmentOptions, wv2::ICoreWebView2EnvironmentOptions2,
                       wv2::ICoreWebView2EnvironmentOptions3, wv2::ICoreWebView2EnvironmentOptions4,
                       wv2::ICoreWebView2EnvironmentOptions5, wv2::ICoreWebView2EnvironmentOptions6,
                       wv2::ICoreWebView2EnvironmentOptions7,
                       wv2::ICoreWebView2EnvironmentOptions8> {
public:
    EnvironmentOptions(std::wstring args, std::wstring language, std::wstring version)
        : args_(std::move(args)), language_(std::move(language)), version_(std::move(version)) {}

    // Options
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* v) noexcept override {
        return get_string(args_, v);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR v) noexcept override {
        return put_string(args_, v);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* v) noexcept override {
        return get_string(language_, v);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR v) noexcept override {
        return put_string(language_, v);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* v) noexcept override {
        return get_string(version_, v);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR v) noexcept override {
        return put_string(version_, v);
    }
    HRESULT STDMETHODCALLTYPE
    get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* v) noexcept override {
        return get_value(sso_, v);
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL v) noexcept override {
        // BOOL is an integer and is stored as given, so a nonzero value other than TRUE is read
        // back unchanged. The other BOOL setters do the same.
        sso_ = v;
        return S_OK;
    }
    // Options2
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* v) noexcept override {
        return get_value(exclusive_, v);
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL v) noexcept override {
        exclusive_ = v;
        return S_OK;
    }
    // Options3
    HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* v) noexcept override {
        return get_value(crash_, v);
    }
    HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL v) noexcept override {
        crash_ = v;
        return S_OK;
    }
    // Options4: no custom schemes are ever registered.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, wv2::ICoreWebView2CustomSchemeRegistration*** regs) noexcept override {
        // Both outputs are checked before either is written. The caller then sees zero entries and
        // a null array, with nothing to free.
        if (!count || !regs) return E_POINTER;
        *count = 0;
        *regs = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32, wv2::ICoreWebView2CustomSchemeRegistration**) noexcept override {
        // Refused rather than accepted and dropped, which keeps the answer in line with the
        // getter's constant empty list.
        return E_NOTIMPL;
    }
    // Options5
    HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* v) noexcept override {
        return get_value(tracking_, v);
    }
    HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL v) noexcept override {
        tracking_ = v;
        return S_OK;
    }
    // Options6
    HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* v) noexcept override {
        return get_value(extensions_, v);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL v) noexcept override {
        extensions_ = v;
        return S_OK;
    }
    // Options7
    HRESULT STDMETHODCALLTYPE get_ChannelSearchKind(int* v) noexcept override {
        return get_value(search_kind_, v);
    }
    HRESULT STDMETHODCALLTYPE put_ChannelSearchKind(int v) noexcept override {
        search_kind_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReleaseChannels(int* v) noexcept override {
        return get_value(channels_, v);
    }
    HRESULT STDMETHODCALLTYPE put_ReleaseChannels(int v) noexcept override {
        channels_ = v;
        return S_OK;
    }
    // Options8
    HRESULT STDMETHODCALLTYPE get_ScrollBarStyle(int* v) noexcept override {
        return get_value(scroll_bar_, v);
    }
    HRESULT STDMETHODCALLTYPE put_ScrollBarStyle(int v) noexcept override {
        scroll_bar_ = v;
        return S_OK;
    }

private:
    std::wstring args_, language_, version_;
    // The SDK helper's defaults.
    BOOL sso_ = FALSE;
    BOOL exclusive_ = FALSE;
    BOOL crash_ = FALSE;
    // The one BOOL here that starts TRUE; zeroing the fields as a group would switch tracking
    // prevention off.
    BOOL tracking_ = TRUE;
    BOOL extensions_ = FALSE;
    int search_kind_ = 0; // most stable first
    // A mask with one bit for each channel: 1 + 2 + 4 + 8 = 0xF, so all four are included.
    int channels_ = 0xF;  // stable, beta, dev, canary
    int scroll_bar_ = 0;  // default style
};

} // namespace

ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_args,
                                                                      std::wstring language,
                                                                      std::wstring target_version) {
    // The object goes straight into a ComPtr as its first interface; from there its reference
    // count decides its lifetime, and nothing here deletes it.
    auto* options = new EnvironmentOptions(std::move(browser_args), std::move(language),
                                           std::move(target_version));
    return ComPtr<wv2::ICoreWebView2EnvironmentOptions>::adopt(options);
}

std::wstring user_ui_language() {
    // The system gives only a language identifier, while the name lookup takes a locale
    // identifier, so the default sort order is added: 0x0409 stays 0x00000409 and is named en-US.
    const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    // Zero means the lookup failed. The empty result, passed on to make_environment_options,
    // becomes an unset language.
    if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) == 0)
        return {};
    return name;
}

} // namespace shell::win32
