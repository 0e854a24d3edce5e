// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code run in a forked child: for limits that must not touch the test
// process, and for checks that need a user whom permission bits stop. Root
// passes every read and write permission check, so as root those checks run
// in a child that gives up root for the user "nobody" first.
#include "TempFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrix::testing {

// Runs `body` in a forked child and returns its exit code (-1 when it did
// not exit normally).
inline int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a body run as an unprivileged user answered. `ran` is false when the
// child could not give up root (a container without the right to change
// users); `text` then says why, and the test has to skip.
struct UnprivilegedAnswer {
    bool ran = false;
    std::string text;
};

namespace detail {

inline void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += std::size_t(put);
    }
}

// In the child: becomes "nobody" (65534 where no such user is known), the
// owner of `folder` and all in it first, so the test's files stay usable.
// An empty answer when that worked, else why not.
inline std::string becomeUnprivileged(const std::filesystem::path& folder)
{
    if (::geteuid() != 0)
        return {};
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    if (::lchown(folder.c_str(), uid, gid) != 0)
        return "chown " + folder.string() + ": " + std::strerror(errno);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), uid, gid) != 0)
            return "chown " + entry.path().string() + ": " + std::strerror(errno);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return std::string("cannot give up root: ") + std::strerror(errno);
    if (::geteuid() == 0 || ::setuid(0) == 0)
        return "still root after giving it up";
    return {};
}

} // namespace detail

// Runs `body` in a forked child as a user whom permission bits stop, with
// `folder` made that user's, and returns what the body answered. As another
// user than root, the child runs as that user. A child that crashed, or
// took more than 30 s, answers how it ended.
inline UnprivilegedAnswer asUnprivileged(const TempFolder& folder, const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {true, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {true, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // A child stuck on something only its parent had (a thread, a lock)
        // ends instead of outliving the test.
        ::alarm(30);
        const std::string refused = detail::becomeUnprivileged(folder.path());
        // The first byte tells whether the body ran at all.
        detail::writeAll(pipeFds[1], refused.empty() ? "1" + body() : "0" + refused);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, std::size_t(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        return {true, "the child ended " +
                          (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                               : "with status " + std::to_string(WEXITSTATUS(status))) +
                          " without an answer"};
    return {answer[0] == '1', answer.substr(1)};
}

} // namespace kestrix::testing
