// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

class TURLLabel;

/// What assistive technology learns of a link label: a link, named by its text, that it can
/// press to open the link's address as a click does.
class TURLLabelAccessible : public QAccessibleWidget
{
public:
    explicit TURLLabelAccessible(TURLLabel *label);

    /// Makes Qt describe every TURLLabel this way; once is enough, later calls do nothing.
    static void installFactory();

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
