// Pokes at the shell's windows from another process, for tests/windows/run. Prints one JSON
// object per command on stdout; exit status 0 when the command could be carried out.
//   find <title>                     the top-level window with that title: styles and state
//   minimize <title> | restore <title> | close <title>
//   endsession <title>               WM_QUERYENDSESSION then WM_ENDSESSION, as at log-off
//   close-class <class> <title>      WM_CLOSE to the window of that class and title
//   move <title> <x> <y>             moves the window, keeping its size
//   copydata <dwData> <cbData> <text> WM_COPYDATA to the single-instance window, prints the result
//                                     ("\0" in the text is a zero byte)
//   close-dialog                     waits for the "Error" task dialog and presses OK
//   dialog-text <ms>                 waits for the "Error" task dialog, prints its controls' texts
//   wait-title <title> <ms>          waits until a window with that title exists
//   link-rect                        screen rectangle of the "Error" dialog's link control
//   dialog <title> <ms>              waits for a dialog with that title, prints its controls'
//                                    texts and its owner window's title
//   press <title> <button> <ms>      waits for that dialog and presses the button with that text
//   hold-mutex <name> <ms>           owns a named mutex for a while, with no window
//   record-url <file> <url>          writes url to file (registered as the https handler)
//   hold-read <file> <ms>            holds file open for reading as log viewers do: others may
//                                    read and write it, but not move or delete it
//   deaf-instance <identifier> <ms>  a running instance that never answers: owns the mutex and
//                                    has the message window, but handles no message; prints its
//                                    process id
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

HWND wait_for(const wchar_t* cls, const wchar_t* title, DWORD ms) {
    const DWORD start = GetTickCount();
    while (true) {
        if (HWND h = FindWindowW(cls, title)) return h;
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(50);
    }
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

BOOL CALLBACK collect_text(HWND child, LPARAM texts) {
    // WM_GETTEXT itself: GetWindowTextW does not ask controls of another process.
    wchar_t text[4096] = {};
    DWORD_PTR got = 0;
    if (SendMessageTimeoutW(child, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, &got) &&
        got > 0)
        reinterpret_cast<std::string*>(texts)->append(
            (reinterpret_cast<std::string*>(texts)->empty() ? "" : ",") + json_string(utf8(text)));
    return TRUE;
}

// The dialog's window exists before its controls do: waits for them to be filled in.
std::string filled_texts(HWND h) {
    const DWORD start = GetTickCount();
    std::string texts;
    while (h) {
        texts.clear();
        EnumChildWindows(h, collect_text, reinterpret_cast<LPARAM>(&texts));
        if (!texts.empty() || !IsWindow(h) || GetTickCount() - start > 5000) break;
        Sleep(50);
    }
    return texts;
}

struct Search {
    const wchar_t* text;
    HWND found;
};

BOOL CALLBACK find_text(HWND child, LPARAM search) {
    auto* s = reinterpret_cast<Search*>(search);
    wchar_t text[512] = {};
    DWORD_PTR got = 0;
    if (SendMessageTimeoutW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, &got) &&
        std::wcscmp(text, s->text) == 0) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

int describe(HWND h) {
    if (!h) {
        std::printf("{\"found\":false}\n");
        return 1;
    }
    wchar_t cls[256] = {};
    GetClassNameW(h, cls, 256);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    GetWindowPlacement(h, &wp);
    RECT client = {};
    GetClientRect(h, &client);
    const RECT n = wp.rcNormalPosition;
    // The client size a restore would give: the normal frame minus the frame's borders.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    HICON big = reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_BIG, 0));
    wchar_t owner[256] = {};
    if (HWND o = GetWindow(h, GW_OWNER)) GetWindowTextW(o, owner, 256);
    std::printf("{\"found\":true,\"class\":\"%s\",\"style\":%lu,\"exstyle\":%lu,\"zoomed\":%d,"
                "\"iconic\":%d,"
                "\"visible\":%d,\"showCmd\":%u,\"normalWidth\":%ld,\"normalHeight\":%ld,"
                "\"normalClientWidth\":%ld,\"normalClientHeight\":%ld,\"clientWidth\":%ld,"
                "\"clientHeight\":%ld,"
                "\"foreground\":%d,\"icon\":%d,\"owner\":%s}\n",
                utf8(cls).c_str(), static_cast<unsigned long>(GetWindowLongPtrW(h, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongPtrW(h, GWL_EXSTYLE)), IsZoomed(h) ? 1 : 0,
                IsIconic(h) ? 1 : 0, IsWindowVisible(h) ? 1 : 0, wp.showCmd, n.right - n.left,
                n.bottom - n.top, (n.right - n.left) - (frame.right - frame.left),
                (n.bottom - n.top) - (frame.bottom - frame.top), client.right, client.bottom,
                GetForegroundWindow() == h ? 1 : 0, big ? 1 : 0, json_string(utf8(owner)).c_str());
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring cmd = argv[1];
    if (cmd == L"find" && argc == 3) return describe(FindWindowW(nullptr, argv[2]));
    if (cmd == L"find-class" && argc == 4) return describe(FindWindowW(argv[2], argv[3]));
    if (cmd == L"wait-title" && argc == 4) {
        return wait_for(nullptr, argv[2], static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)))
                   ? 0
                   : 1;
    }
    if ((cmd == L"minimize" || cmd == L"restore" || cmd == L"close") && argc == 3) {
        HWND h = FindWindowW(nullptr, argv[2]);
        if (!h) return 1;
        if (cmd == L"minimize")
            ShowWindow(h, SW_MINIMIZE);
        else if (cmd == L"restore")
            ShowWindow(h, SW_SHOWNORMAL);
        else
            PostMessageW(h, WM_CLOSE, 0, 0);
        std::printf("{\"done\":true}\n");
        return 0;
    }
    if (cmd == L"close-class" && argc == 4) {
        HWND h = FindWindowW(argv[2], argv[3]);
        if (!h) return 1;
        PostMessageW(h, WM_CLOSE, 0, 0);
        std::printf("{\"done\":true}\n");
        return 0;
    }
    if (cmd == L"endsession" && argc == 3) {
        // The session ends: asked, then told, as the system does at log-off.
        HWND h = FindWindowW(nullptr, argv[2]);
        if (!h) return 1;
        DWORD_PTR query = 0;
        SendMessageTimeoutW(h, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                            &query);
        DWORD_PTR end = 0;
        SendMessageTimeoutW(h, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                            &end);
        std::printf("{\"query\":%lld}\n", static_cast<long long>(query));
        return 0;
    }
    if (cmd == L"move" && argc == 5) {
        HWND h = FindWindowW(nullptr, argv[2]);
        if (!h) return 1;
        SetWindowPos(h, nullptr, std::wcstol(argv[3], nullptr, 10),
                     std::wcstol(argv[4], nullptr, 10), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::printf("{\"done\":true}\n");
        return 0;
    }
    if (cmd == L"copydata" && argc == 6) {
        // copydata <class> <title> <dwData> <cbData|text> ... : the text's bytes are sent with
        // the stated count, which may be shorter than the text and leave out the zero byte.
        HWND h = FindWindowW(argv[2], argv[3]);
        if (!h) {
            std::printf("{\"found\":false}\n");
            return 1;
        }
        // "\0" in the text stands for a zero byte, which a command line cannot carry.
        std::string text = utf8(argv[5]);
        for (std::size_t at = text.find("\\0"); at != std::string::npos;
             at = text.find("\\0", at + 1))
            text.replace(at, 2, 1, '\0');
        const std::wstring request = argv[4];
        const auto colon = request.find(L':');
        if (colon == std::wstring::npos) return 2;
        COPYDATASTRUCT data = {};
        data.dwData =
            static_cast<ULONG_PTR>(std::wcstoull(request.substr(0, colon).c_str(), nullptr, 10));
        data.cbData =
            static_cast<DWORD>(std::wcstoul(request.substr(colon + 1).c_str(), nullptr, 10));
        if (data.cbData > text.size()) return 2;
        data.lpData = const_cast<char*>(text.data());
        const LRESULT r = SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        std::printf("{\"result\":%lld}\n", static_cast<long long>(r));
        return 0;
    }
    if (cmd == L"link-rect" && argc == 2) {
        HWND dialog = FindWindowW(nullptr, L"Error");
        HWND link = dialog ? FindWindowExW(dialog, nullptr, L"SysLink", nullptr) : nullptr;
        if (!link) {
            std::printf("{\"found\":false}\n");
            return 1;
        }
        RECT r = {};
        GetWindowRect(link, &r);
        std::printf("{\"found\":true,\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld}\n",
                    r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (cmd == L"hold-mutex" && argc == 4) {
        HANDLE m = CreateMutexW(nullptr, TRUE, argv[2]);
        if (!m) return 1;
        std::printf("{\"held\":true}\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        ReleaseMutex(m);
        CloseHandle(m);
        return 0;
    }
    if (cmd == L"hold-read" && argc == 4) {
        HANDLE f = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return 1;
        std::printf("{\"held\":true}\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        CloseHandle(f);
        return 0;
    }
    if (cmd == L"deaf-instance" && argc == 4) {
        const std::wstring id = argv[2];
        HANDLE m = CreateMutexW(nullptr, TRUE, (id + L"-sim").c_str());
        if (!m) return 1;
        const std::wstring cls = id + L"-sic";
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = cls.c_str();
        RegisterClassExW(&wc);
        HWND h = CreateWindowExW(0, cls.c_str(), (id + L"-siw").c_str(), WS_POPUP, 0, 0, 0, 0,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        if (!h) return 1;
        std::printf("{\"pid\":%lu}\n", GetCurrentProcessId());
        std::fflush(stdout);
        // No message is ever taken from the queue, so a sent one is never answered.
        Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        DestroyWindow(h);
        ReleaseMutex(m);
        CloseHandle(m);
        return 0;
    }
    if (cmd == L"record-url" && argc == 4) {
        FILE* f = _wfopen(argv[2], L"ab");
        if (!f) return 1;
        const std::string url = utf8(argv[3]) + "\n";
        std::fwrite(url.data(), 1, url.size(), f);
        std::fclose(f);
        return 0;
    }
    if (cmd == L"dialog-text" && argc == 3) {
        HWND h =
            wait_for(nullptr, L"Error", static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        if (!h) {
            std::printf("{\"found\":false}\n");
            return 1;
        }
        // The dialog's window exists before its controls do: wait for them to be filled in.
        const DWORD start = GetTickCount();
        std::string texts;
        while (true) {
            texts.clear();
            EnumChildWindows(h, collect_text, reinterpret_cast<LPARAM>(&texts));
            if (!texts.empty() || !IsWindow(h) || GetTickCount() - start > 5000) break;
            Sleep(50);
        }
        std::printf("{\"found\":true,\"texts\":[%s]}\n", texts.c_str());
        return 0;
    }
    if (cmd == L"close-dialog" && argc == 3) {
        HWND h =
            wait_for(nullptr, L"Error", static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        if (!h) {
            std::printf("{\"found\":false}\n");
            return 1;
        }
        PostMessageW(h, WM_COMMAND, IDOK, 0);
        std::printf("{\"found\":true}\n");
        return 0;
    }
    if (cmd == L"dialog" && argc == 4) {
        HWND h = wait_for(nullptr, argv[2], static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        if (!h) {
            std::printf("{\"found\":false}\n");
            return 1;
        }
        const std::string texts = filled_texts(h);
        wchar_t owner[256] = {};
        if (HWND o = GetWindow(h, GW_OWNER)) GetWindowTextW(o, owner, 256);
        std::printf("{\"found\":true,\"texts\":[%s],\"owner\":%s}\n", texts.c_str(),
                    json_string(utf8(owner)).c_str());
        return 0;
    }
    if (cmd == L"press" && argc == 5) {
        HWND h = wait_for(nullptr, argv[2], static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
        (void)filled_texts(h);
        Search search{argv[3], nullptr};
        if (h) EnumChildWindows(h, find_text, reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            std::printf("{\"found\":%s,\"pressed\":false}\n", h ? "true" : "false");
            return 1;
        }
        // As a click on the button does: its command to the dialog.
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
                     reinterpret_cast<LPARAM>(search.found));
        std::printf("{\"found\":true,\"pressed\":true}\n");
        return 0;
    }
    return 2;
}
