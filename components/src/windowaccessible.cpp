// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowaccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// The classes described as frames; only the windows' thread reads or changes it.
std::vector<const QMetaObject *> &frameClasses()
{
    static std::vector<const QMetaObject *> classes;
    return classes;
}

QAccessibleInterface *createFrame(const QString &className, QObject *object)
{
    // Asked for each class from the object's own up to QObject: the first answers.
    const QMetaObject *own = object->metaObject();
    const std::vector<const QMetaObject *> &classes = frameClasses();
    if (!object->isWidgetType() || className != QLatin1String(own->className())
        || std::find(classes.begin(), classes.end(), own) == classes.end())
        return nullptr;
    auto *window = static_cast<QWidget *>(object);
    if (!window->isWindow())
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::Window);
}

} // namespace

void describeAsFrame(const QMetaObject &windowClass)
{
    std::vector<const QMetaObject *> &classes = frameClasses();
    if (std::find(classes.begin(), classes.end(), &windowClass) != classes.end())
        return;
    if (classes.empty())
        QAccessible::installFactory(&createFrame);
    classes.push_back(&windowClass);
}
