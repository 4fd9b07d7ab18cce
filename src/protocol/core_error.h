#pragma once
// Errors the core raises where the tool shows an error box: the caller catches them at the
// handler boundary, never below the window.

#include <stdexcept>
#include <string>

namespace tarvik::protocol {

class CoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not an integer in the tool's integer syntax.
class ConvertError : public CoreError {
public:
    explicit ConvertError(const std::string &text);
};

// An integer division whose divisor is zero.
class DivisionByZeroError : public CoreError {
public:
    DivisionByZeroError();
};

} // namespace tarvik::protocol
