#pragma once
// Errors the platform layer and the helpers raise. A FileError names the file it
// concerns so a window can show "what failed, on which file".
#include <stdexcept>
#include <string>

namespace vvc {

// An error with a number, as the program shows it ("Unsupported value type" is 1001).
class NumberedError : public std::runtime_error {
public:
    NumberedError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int number() const { return number_; }
private:
    int number_;
};

// Raised by the registry helpers for a value type they do not handle.
class UnsupportedValueType : public NumberedError {
public:
    UnsupportedValueType() : NumberedError(1001, "Unsupported value type") {}
};

// A failed file operation. what() is a complete sentence for the user and names the file.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& file, const std::string& reason)
        : std::runtime_error(reason + ": " + file), file_(file), reason_(reason) {}
    const std::string& file() const { return file_; }      // as the program spelt it (code page)
    const std::string& reason() const { return reason_; }
private:
    std::string file_;
    std::string reason_;
};

// A registry file that cannot be parsed (Linux): names the file and the line.
class RegistryFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that the code page cannot hold.
class CodePageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vvc
