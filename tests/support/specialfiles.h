#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Names that are no regular file, as a user might pick them: a FIFO (a
// blocking open of it waits for a writer forever), links to devices that
// never end or swallow everything, a folder, and a 200 MB file that is
// sparse, so it costs no disk.
enum class SpecialFile { Fifo, DevZeroLink, DevNullLink, Folder, Huge };

struct SpecialFileRow {
    const char *name;
    SpecialFile kind;
    bool regular; // a regular file, refused for its size only
};

inline const SpecialFileRow kSpecialFiles[] = {
    {"FIFO", SpecialFile::Fifo, false},
    {"link to /dev/zero", SpecialFile::DevZeroLink, false},
    {"link to /dev/null", SpecialFile::DevNullLink, false},
    {"folder", SpecialFile::Folder, false},
    {"200 MB sparse file", SpecialFile::Huge, true},
};

inline constexpr qint64 kHugeFileBytes = 200 * 1024 * 1024;

// Makes path the kind of file asked for; false when it could not.
inline bool makeSpecialFile(SpecialFile kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::DevZeroLink:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case SpecialFile::DevNullLink:
        return ::symlink("/dev/null", name.constData()) == 0;
    case SpecialFile::Folder:
        return QDir().mkdir(path);
    case SpecialFile::Huge: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kHugeFileBytes);
    }
    }
    return false;
}

// What a change would alter: kind, inode (a replacement), size, time of the
// last change and the target of a link.
struct FileState {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    QByteArray linkTarget;

    static FileState of(const QString &path)
    {
        FileState s;
        struct stat st;
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &st) != 0)
            return s;
        s.exists = true;
        s.mode = st.st_mode;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modifiedNs = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
        char target[4096];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        if (n > 0)
            s.linkTarget = QByteArray(target, int(n));
        return s;
    }
    bool operator==(const FileState &o) const
    {
        return exists == o.exists && mode == o.mode && inode == o.inode && size == o.size
               && modifiedNs == o.modifiedNs && linkTarget == o.linkTarget;
    }
};

// Ends the test program when the scope it guards has not returned within
// the limit: an open that blocks cannot be interrupted, and a hanging test
// would hold up every run after it.
class Watchdog {
public:
    explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(5))
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "Blocked for %lld s: %s\n", static_cast<long long>(limit.count()), what);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread; // last: starts once the members it uses exist
};
