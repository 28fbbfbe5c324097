// SPDX-License-Identifier: GPL-3.0-or-later
#include "topendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>

namespace {

// "Name|*.a;*.b|Other|*.c" lists pairs of a name and patterns; Qt wants "Name (*.a *.b);;...".
QString qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QLatin1String(";;"));
}

// Qt's dialog reads double quotes in the typed name as separating several names, so a file whose
// own name holds one comes back as another. Taken literally, the name wins when it names a file.
QString literalChoice(const QFileDialog &dialog, const QString &defaultExt)
{
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(QLatin1Char('"')))
        return {};
    QString name = edit->text();
    if (!defaultExt.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + defaultExt;
    const QFileInfo chosen(dialog.directory().absoluteFilePath(name));
    return chosen.isFile() ? chosen.absoluteFilePath() : QString();
}

} // namespace

TOpenDialog::TOpenDialog(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{ }

bool TOpenDialog::execute()
{
    QFileDialog dialog(m_owner, QString(), QDir::currentPath(), qtNameFilters(m_filter));
    // Qt's own dialog, so that it behaves alike on every desktop and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name is taken even when no such file exists; loading it reports the failure.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(m_defaultExt);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;

    m_fileName = literalChoice(dialog, m_defaultExt);
    if (m_fileName.isEmpty())
        m_fileName = dialog.selectedFiles().constFirst();
    // The dialog itself leaves the process's folder alone; the skin's folder must become it.
    QDir::setCurrent(QFileInfo(m_fileName).absolutePath());
    return true;
}
