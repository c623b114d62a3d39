#include "replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool replaceFile(const std::string &path, const std::string &text, std::string *error)
{
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        *error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int savedErrno = errno;
    if (std::fclose(f) != 0 || !written) {
        *error = "cannot write " + tmp + ": " + std::strerror(written ? errno : savedErrno);
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = "cannot replace " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
