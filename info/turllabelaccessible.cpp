// SPDX-License-Identifier: GPL-3.0-or-later
#include "turllabelaccessible.h"

#include "urlcomps.h"

// Presents a link label to assistive technology as a link: the factory registered with Qt builds
// the interface, which reports the label's text as its name and turns a press request into a
// queued TURLLabel::click().
TURLLabelAccessible::TURLLabelAccessible(TURLLabel *label)
    : QAccessibleWidget(label, QAccessible::Link)
{ }

void TURLLabelAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&TURLLabelAccessible::create);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *TURLLabelAccessible::create(const QString &className, QObject *object)
{
    // The name match is what makes the static_cast below valid; null leaves the object to Qt's
    // other factories.
    if (className != QLatin1String("TURLLabel"))
        return nullptr;
    return new TURLLabelAccessible(static_cast<TURLLabel *>(object));
}

QString TURLLabelAccessible::text(QAccessible::Text t) const
{
    // An accessible name set on the widget wins over the label's own text.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const TURLLabel *>(widget())->text();
    return QAccessibleWidget::text(t);
}

QStringList TURLLabelAccessible::actionNames() const
{
    return {pressAction()};
}

void TURLLabelAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction())
        return;
    // Opened once the request is answered: the screen reader must not wait on the desktop.
    QMetaObject::invokeMethod(
        static_cast<TURLLabel *>(widget()), &TURLLabel::click, Qt::QueuedConnection);
}
