#pragma once
// One file whose content is machine-protected text. A file that still holds plain text
// from an earlier version is read as it is.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel {

struct SecureFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SecureLocalFile {
public:
    explicit SecureLocalFile(QString path) : _path(std::move(path)) {}

    const QString &path() const { return _path; }

    QCoro::Task<std::optional<QString>> readString() const;
    // Throws SecureFileError when the text cannot be protected or written; then the file
    // is left as it was and the plain text is never written.
    QCoro::Task<> writeString(QString text) const;
    QCoro::Task<> remove() const;

private:
    QString _path;
};

}  // namespace vantrel
