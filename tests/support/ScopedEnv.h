// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An environment variable replaced for the life of the object, and put back
// as it was: the tests that hide par2 run with a PATH of their own.
#include <cstdlib>
#include <optional>
#include <string>

namespace kestrix::testing {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct ScopedPath : ScopedEnv {
    explicit ScopedPath(const std::string& path) : ScopedEnv("PATH", path) {}
};

} // namespace kestrix::testing
