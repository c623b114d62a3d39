/*
 * Gives a device a fixed name through a symlink and takes that name away again. Making it checks
 * what holds the name, unlinks an old symlink, then creates the new one; removal first reads the
 * target back and compares it as text.
 */
#include "devicelink.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The target of the symlink at path, or nothing when path is no symlink.
bool readLink(const std::string &path, std::string *target)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlink cuts a long target without an error, so a full buffer may hold only part:
        // exactly 256 bytes means another try with 512.
        if (size_t(n) < buffer.size()) {
            target->assign(buffer.data(), size_t(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool makeDeviceLink(const std::string &path, const std::string &device, std::string *error)
{
    struct stat st {};
    // lstat looks at the link itself, so a dangling symlink is found and replaced too.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = "will not replace " + path + ": it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a symlink");
            return false;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            *error = "cannot replace the link " + path + ": " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        *error = "cannot create the link " + path + ": " + std::strerror(errno);
        return false;
    }
    // Fails with EEXIST if anything took the name since: that is not ours either.
    if (::symlink(device.c_str(), path.c_str()) != 0) {
        *error = "cannot create the link " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void removeDeviceLink(const std::string &path, const std::string &device)
{
    std::string target;
    if (readLink(path, &target) && target == device)
        ::unlink(path.c_str());
}
