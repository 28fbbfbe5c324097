// SPDX-License-Identifier: GPL-3.0-or-later
#include "timageaccessible.h"

#include "timage.h"

TImageAccessible::TImageAccessible(TImage *image)
    : QAccessibleWidget(image)
{ }

void TImageAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&TImageAccessible::create);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *TImageAccessible::create(const QString &className, QObject *object)
{
    if (className != QLatin1String("TImage"))
        return nullptr;
    return new TImageAccessible(static_cast<TImage *>(object));
}

bool TImageAccessible::isButton() const
{
    return !widget()->toolTip().isEmpty() || !widget()->accessibleName().isEmpty();
}

QAccessible::Role TImageAccessible::role() const
{
    return isButton() ? QAccessible::Button : QAccessible::Graphic;
}

QString TImageAccessible::text(QAccessible::Text t) const
{
    // The hint is the name; Qt would read it again as the description.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return widget()->toolTip();
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
        return {};
    return QAccessibleWidget::text(t);
}

QStringList TImageAccessible::actionNames() const
{
    if (!isButton())
        return {};
    return {pressAction()};
}

void TImageAccessible::doAction(const QString &actionName)
{
    if (!isButton() || actionName != pressAction())
        return;
    // Pressed once the request is answered, as Qt's own buttons are: the handler may show the
    // error box, and the screen reader must not wait on it.
    QMetaObject::invokeMethod(
        static_cast<TImage *>(widget()), &TImage::click, Qt::QueuedConnection);
}

QStringList TImageAccessible::keyBindingsForAction(const QString &actionName) const
{
    const QKeySequence shortcut = static_cast<const TImage *>(widget())->shortcut();
    if (!isButton() || actionName != pressAction() || shortcut.isEmpty())
        return {};
    return {shortcut.toString(QKeySequence::NativeText)};
}
