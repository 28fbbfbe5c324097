#include "cuesheet.h"

#include "localpath.h"

#include <QByteArray>
#include <QDir>

namespace {

bool startsWithKeyword(QByteArrayView line, QByteArrayView keyword)
{
    return line.startsWith(keyword) && line.size() > keyword.size()
        && (line[keyword.size()] == ' ' || line[keyword.size()] == '\t');
}

/// The absolute, cleaned form of `name` as seen from `folder`.
QString resolved(const QString &folder, const QString &name)
{
    return QDir::cleanPath(QDir::isAbsolutePath(name) ? name : folder + u'/' + name);
}

QString absolute(const QString &path)
{
    return resolved(QDir::currentPath(), path);
}

/// A FILE line's name and type; false when the line is malformed.
bool parseFileLine(QByteArrayView line, QByteArray *name, QByteArray *type)
{
    const QByteArrayView rest = line.sliced(5).trimmed();
    if (rest.startsWith('"')) {
        const qsizetype close = rest.indexOf('"', 1);
        if (close < 0)
            return false;
        *name = rest.sliced(1, close - 1).toByteArray();
        *type = rest.sliced(close + 1).trimmed().toByteArray();
        return true;
    }
    const qsizetype space = rest.indexOf(' ');
    *name = (space < 0 ? rest : rest.first(space)).toByteArray();
    *type = space < 0 ? QByteArray() : rest.sliced(space + 1).trimmed().toByteArray();
    return true;
}

} // namespace

bool isCueSheet(const QString &path)
{
    return path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive);
}

QString cueDataFile(const QString &cuePath)
{
    const bool upper = cuePath.endsWith(QLatin1String(".CUE"));
    return cuePath.chopped(3) + (upper ? QLatin1String("BIN") : QLatin1String("bin"));
}

bool cueSheetPlayable(QByteArrayView text, const QString &cuePath)
{
    const QString folder = absolute(cuePath + QLatin1String("/.."));
    const QString dataFile = absolute(cueDataFile(cuePath));
    bool anyTrack = false;
    for (const QByteArrayView raw : QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
        const QByteArrayView line = raw.trimmed();
        if (startsWithKeyword(line, "TRACK"))
            anyTrack = true;
        if (!startsWithKeyword(line, "FILE"))
            continue;
        QByteArray name, type;
        if (!parseFileLine(line, &name, &type) || type.toUpper() != "BINARY")
            return false;
        if (resolved(folder, pathFromLocal(name)) != dataFile)
            return false;
    }
    // A sheet without tracks is no disc; libcdio's parser would also leak its FILE name.
    return anyTrack;
}
