// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

class TImage;

/// What assistive technology learns of a picture: one with a hint is a button, named by the hint
/// (its toolTip, unless an accessible name is set), that it can press, with its shortcut as the
/// press's key binding; one without (a background, a panel) is a graphic with no name.
class TImageAccessible : public QAccessibleWidget
{
public:
    explicit TImageAccessible(TImage *image);

    /// Makes Qt describe every TImage this way; once is enough, later calls do nothing.
    static void installFactory();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    static QAccessibleInterface *create(const QString &className, QObject *object);
    bool isButton() const;
};
