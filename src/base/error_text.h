// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string.h>

namespace vestro {

// The system's text for an error number, made with the thread-safe strerror_r of either flavour:
// the GNU one returns the text, the POSIX one fills the buffer.
class ErrorText {
public:
    explicit ErrorText(int error) : text_(pick(strerror_r(error, buffer_, sizeof(buffer_)))) {}
    ErrorText(const ErrorText&) = delete;
    ErrorText& operator=(const ErrorText&) = delete;

    const char* c_str() const { return text_; }

private:
    const char* pick(const char* gnuText) const { return gnuText; }
    const char* pick(int /*posixResult*/) const { return buffer_; }

    char buffer_[128] = {};
    const char* text_;
};

}  // namespace vestro
