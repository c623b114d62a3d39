#include "replacefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool replaceFile(const std::string &path, const std::string &text, std::string *error)
{
    // A name of our own, made with O_EXCL: a fixed one in a shared folder
    // such as /tmp could be a link someone else placed there.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> tmp(pattern.begin(), pattern.end());
    tmp.push_back('\0');
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        *error = "cannot write a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string tmpPath(tmp.data());
    // mkstemp makes it 0600; the dump is as readable as any file the user writes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const bool written = writeAll(fd, text);
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        *error = "cannot write " + tmpPath + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(tmpPath.c_str());
        return false;
    }
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
        *error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(tmpPath.c_str());
        return false;
    }
    return true;
}
