// SPDX-License-Identifier: GPL-3.0-or-later
#include "cuesheet.h"

#include "localpath.h"
#include "regularfile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>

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

/// The lines of `text` as libcdio's parser reads them: fgets() into 4096 bytes, so that a longer
/// line goes on as a line of its own.
QList<QByteArrayView> parserLines(QByteArrayView text)
{
    constexpr qsizetype MaxLine = 4096 - 1;
    QList<QByteArrayView> lines;
    while (!text.isEmpty()) {
        const qsizetype newline = text.first(std::min(text.size(), MaxLine)).indexOf('\n');
        const qsizetype length = newline >= 0 ? newline + 1 : std::min(text.size(), MaxLine);
        lines.append(text.first(length));
        text = text.sliced(length);
    }
    return lines;
}

/// strtok()'s next token of `rest` between any of `delimiters`; `rest` moves past the delimiter
/// that ended it.
QByteArrayView nextToken(QByteArrayView *rest, QByteArrayView delimiters)
{
    qsizetype at = 0;
    while (at < rest->size() && delimiters.contains((*rest)[at]))
        ++at;
    qsizetype end = at;
    while (end < rest->size() && !delimiters.contains((*rest)[end]))
        ++end;
    const QByteArrayView token = rest->sliced(at, end - at);
    *rest = rest->sliced(std::min(end + 1, rest->size()));
    return token;
}

/// A parser line's keyword, and what libcdio takes for a CDTEXTFILE line's file name.
struct ParserLine
{
    QByteArrayView keyword;
    QByteArrayView cdTextFile;
};
ParserLine parseLine(QByteArrayView line)
{
    // A C string ends at its first NUL.
    const qsizetype nul = line.indexOf('\0');
    if (nul >= 0)
        line = line.first(nul);
    ParserLine parsed;
    parsed.keyword = nextToken(&line, " \t\n\r");
    if (parsed.keyword == "CDTEXTFILE")
        parsed.cdTextFile = nextToken(&line, "\"\t\n\r");
    return parsed;
}

} // namespace

bool isCueSheet(const QString &path)
{
    return path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive);
}

QString cueDefaultDataFile(const QString &cuePath)
{
    const bool upper = cuePath.endsWith(QLatin1String(".CUE"));
    return cuePath.chopped(3) + (upper ? QLatin1String("BIN") : QLatin1String("bin"));
}

CueFiles cueFiles(QByteArrayView text, const QString &cuePath)
{
    const QString folder = absolute(cuePath + QLatin1String("/.."));
    const QString fallback = absolute(cueDefaultDataFile(cuePath));
    QString data;
    bool anyTrack = false;
    for (const QByteArrayView raw : QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
        const QByteArrayView line = raw.trimmed();
        if (startsWithKeyword(line, "TRACK"))
            anyTrack = true;
        if (!startsWithKeyword(line, "FILE"))
            continue;
        QByteArray name, type;
        if (!parseFileLine(line, &name, &type) || type.toUpper() != "BINARY")
            return {};
        const QString file = resolved(folder, pathFromLocal(name));
        if (QFileInfo(file).path() != folder || (!data.isEmpty() && file != data))
            return {};
        data = file;
    }
    // A sheet without tracks is no disc; libcdio's parser would also leak its FILE name.
    if (!anyTrack || data == absolute(cuePath))
        return {};
    CueFiles files;
    files.data = data.isEmpty() ? fallback : data;
    files.elsewhere = files.data != fallback;
    // libcdio opens these by itself, by name, while it reads the sheet: a pipe there would block
    // it for good. Only a plain name of the sheet's folder is checked as what it opens.
    for (const QByteArrayView line : parserLines(text)) {
        const ParserLine parsed = parseLine(line);
        if (parsed.keyword != "CDTEXTFILE")
            continue;
        const QString name = pathFromLocal(parsed.cdTextFile.toByteArray());
        if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".")
            || name == QLatin1String(".."))
            return {};
        files.cdText.append(folder + u'/' + name);
    }
    return files;
}

CueFiles readCueFiles(const QString &cuePath)
{
    const std::optional<QByteArray> sheet = readRegularFile(cuePath, MaxCueSheetBytes);
    return sheet ? cueFiles(*sheet, cuePath) : CueFiles {};
}

bool cueSheetPlayable(QByteArrayView text, const QString &cuePath)
{
    return !cueFiles(text, cuePath).data.isEmpty();
}

QByteArray cueSheetCopy(QByteArrayView text)
{
    QByteArray copy;
    for (const QByteArrayView line : parserLines(text)) {
        if (parseLine(line).keyword != "CDTEXTFILE")
            copy += line;
    }
    return copy;
}
