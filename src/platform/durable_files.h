#pragma once
// Writes that survive a power cut or a killed process once they return: the data is flushed to
// the disk (fsync) before the call returns, and a replaced file is never seen half written.
// Used for the records that stand for a result (the provenance journal, the queue of results the
// database has not confirmed). Failures raise platform::RuntimeError.

#include <QByteArray>
#include <QString>

namespace platform {

// Appends bytes to the file (created when missing) and syncs it.
void append_synced(const QString& path, const QByteArray& bytes);
// Replaces the file's content as a whole: written to a temporary file beside it, synced, renamed
// over it, and the folder synced so that the new name is on the disk too.
void replace_file_synced(const QString& path, const QByteArray& bytes);
// Removes the file and syncs its folder; a file that is not there counts as removed.
void remove_file_synced(const QString& path);

}  // namespace platform
