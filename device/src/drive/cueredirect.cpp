// SPDX-License-Identifier: GPL-3.0-or-later
#include "cueredirect.h"

#include "localpath.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CueRedirect::CueRedirect(int dataFile)
    : m_dataFile(dataFile)
    , m_folder(QDir::tempPath() + QStringLiteral("/spindeck-disc-XXXXXX"))
{ }

std::unique_ptr<CueRedirect> CueRedirect::make(QByteArrayView sheet, const QString &dataFile)
{
    // Non-blocking, and its kind checked once open: a pipe would block the open for good.
    std::unique_ptr<CueRedirect> redirect(new CueRedirect(
        ::open(localPath(dataFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)));
    struct stat status
    {
    };
    if (redirect->m_dataFile.get() < 0 || ::fstat(redirect->m_dataFile.get(), &status) != 0
        || !S_ISREG(status.st_mode) || !redirect->m_folder.isValid())
        return nullptr;
    QFile copy(redirect->sheetPath());
    if (!copy.open(QIODevice::WriteOnly) || copy.write(sheet.data(), sheet.size()) != sheet.size()
        || !copy.flush())
        return nullptr;
    // This process's own descriptor: whoever opens the link here gets the file it holds.
    const QByteArray target = "/proc/self/fd/" + QByteArray::number(redirect->m_dataFile.get());
    const QByteArray link = localPath(redirect->m_folder.filePath(QStringLiteral("disc.bin")));
    if (::symlink(target.constData(), link.constData()) != 0)
        return nullptr;
    return redirect;
}

QString CueRedirect::sheetPath() const
{
    return m_folder.filePath(QStringLiteral("disc.cue"));
}
