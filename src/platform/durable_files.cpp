/*
 * Writes, replaces and removes files so that the change is on the disk when the call returns. Each
 * path writes through write_all, then fsyncs the file, and fsyncs the containing folder whenever a
 * directory entry was created, renamed or removed. fail reads errno, so each call to it follows
 * the failing system call with nothing in between that could change errno.
 */
#include "platform/durable_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace platform {

namespace {

// Builds the message from the current errno, so the caller must not make another system call
// first.
[[noreturn]] void fail(const QString& what, const QString& path) {
    throw RuntimeError(err::PathNotFound, "Cannot " + what + " " + path + ": " +
                                              QString::fromLocal8Bit(std::strerror(errno)));
}

void write_all(int fd, const QByteArray& bytes, const QString& path) {
    qsizetype done = 0;
    // write() may write fewer bytes than asked, so the loop continues from the offset reached; an
    // interrupted call is retried, and any other error raises.
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path);
        }
        done += n;
    }
}

// The folder itself is fsynced so that a new, renamed or removed name survives a power cut, not
// only the file's content.
void sync_folder_of(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open the folder of", path);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) fail("sync the folder of", path);
}

}  // namespace

void append_synced(const QString& path, const QByteArray& bytes) {
    // Checked before open creates the file, so the folder is synced only when this call made a new
    // entry.
    const bool existed = QFileInfo::exists(path);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail("open", path);
    // The descriptor is closed on every failure path before the error propagates.
    try {
        write_all(fd, bytes, path);
        if (::fsync(fd) != 0) fail("sync", path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (!existed) sync_folder_of(path);
}

void replace_file_synced(const QString& path, const QByteArray& bytes) {
    const QString temp = path + ".new";
    const QByteArray temp_name = QFile::encodeName(temp);
    // O_TRUNC discards a leftover ".new" file from an earlier interrupted call.
    const int fd = ::open(temp_name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("create", temp);
    try {
        write_all(fd, bytes, temp);
        if (::fsync(fd) != 0) fail("sync", temp);
    } catch (...) {
        ::close(fd);
        ::unlink(temp_name.constData());
        throw;
    }
    ::close(fd);
    // rename replaces the target in one step on the same file system, so a reader sees either the
    // old file or the whole new one.
    if (::rename(temp_name.constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is saved across unlink so the message reports why the rename failed.
        const int saved = errno;
        ::unlink(temp_name.constData());
        errno = saved;
        fail("replace", path);
    }
    sync_folder_of(path);
}

void remove_file_synced(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // A missing file counts as removed and needs no folder sync.
        if (errno == ENOENT) return;
        fail("remove", path);
    }
    sync_folder_of(path);
}

}  // namespace platform
