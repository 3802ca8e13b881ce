#include "platform/console.h"

#include "platform/win/win32.h"

#include <shellapi.h>

#include <algorithm>
#include <iostream>
#include <streambuf>

namespace vvc::platform {

namespace {

std::string Utf8(const wchar_t* w) {
    const int len = static_cast<int>(wcslen(w));
    if (len == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, len, out.data(), n, nullptr, nullptr);
    return out;
}

// Collects the text of a stream up to a line end (or a flush) and writes it to the
// console as UTF-16, so that a character is never cut in two.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (pending_.back() == '\n') write();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (pending_.find('\n') != std::string::npos) write();
        return n;
    }
    int sync() override {
        write();
        return 0;
    }

private:
    void write() {
        if (pending_.empty()) return;
        const std::string utf8 = std::move(pending_);
        pending_.clear();
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        if (n <= 0) return;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        // A console line ends in CR LF, as the byte streams' text mode gives it.
        std::wstring text;
        for (wchar_t c : wide) {
            if (c == L'\n') text += L'\r';
            text += c;
        }
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            if (!WriteConsoleW(console_, text.data() + done, chunk, &written, nullptr) || written == 0) return;
            done += written;
        }
    }

    HANDLE console_;
    std::string pending_;
};

void Attach(std::ostream& stream, DWORD which) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return;  // a file or a pipe
    stream.flush();
    // Lives until the process ends: the streams are flushed after main returns.
    stream.rdbuf(new ConsoleBuffer(h));
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return out;
}

void UseWideConsoleOutput() {
    Attach(std::cout, STD_OUTPUT_HANDLE);
    Attach(std::cerr, STD_ERROR_HANDLE);
}

bool MayChangeMachine() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;  // cannot tell: let Windows itself decide each write (it reports access denied)
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
}

}  // namespace vvc::platform
