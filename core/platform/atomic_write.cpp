#include "core/platform/fs.h"

#include <functional>

namespace runegate {

namespace {

Status writeThroughTemporary(const std::string& path, const std::function<Status(File&)>& fill, bool durable) {
    std::string temp = path + ".tmp";
    (void)removeFile(temp);  // a leftover of an interrupted save, or something planted there: createNew decides
    Result<File> file = File::createNew(temp, 0644);
    if (!file) return fail(file.error());
    Status written = fill(*file);
    if (written && durable) written = file->flush();
    if (written) written = file->close();
    if (written) written = replaceFile(temp, path);
    if (!written) (void)removeFile(temp);  // best effort: the error that matters is written's
    return written;
}

}  // namespace

Status writeFileAtomically(const std::string& path, std::string_view bytes) {
    return writeThroughTemporary(path, [bytes](File& file) { return file.write(bytes); }, false);
}

Status writeFileAtomically(const std::string& path, const std::function<Status(File&)>& fill) {
    return writeThroughTemporary(path, fill, false);
}

Status writeFileDurably(const std::string& path, std::string_view bytes) {
    return writeThroughTemporary(path, [bytes](File& file) { return file.write(bytes); }, true);
}

}  // namespace runegate
