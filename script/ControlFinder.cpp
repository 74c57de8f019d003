#include "ControlFinder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace korvane::script {

namespace {

bool isIdentifier(const QString& name) {
    if (name.size() < 2 || name[0] != '#')
        return false;
    for (qsizetype i = 1; i < name.size(); ++i)
        if (!name[i].isDigit())
            return false;
    return true;
}

// Every tab page of the tab control, shown or not.
QSet<const QWidget*> tabPages(QTabWidget* tabs) {
    QSet<const QWidget*> pages;
    if (tabs != nullptr) {
        for (int i = 0; i < tabs->count(); ++i)
            pages.insert(tabs->widget(i));
    }
    return pages;
}

bool insideAny(const QWidget* widget, const QSet<const QWidget*>& containers, const QWidget* root) {
    for (const QWidget* w = widget; w != nullptr && w != root; w = w->parentWidget()) {
        if (containers.contains(w))
            return true;
    }
    return false;
}

// Controls a tester can see under scopeRoot, minus those inside 'excluded'.
QList<QWidget*> visibleControls(QWidget* scopeRoot, const QSet<const QWidget*>& excluded) {
    QList<QWidget*> result;
    for (QWidget* w : scopeRoot->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(scopeRoot) || insideAny(w, excluded, scopeRoot))
            continue;
        result.push_back(w);
    }
    return result;
}

// The distinct controls that 'name' denotes among 'controls'. When exact is
// false, a label matches with or without its trailing colon.
QList<QWidget*> matches(const QList<QWidget*>& controls, const QString& name, bool exact) {
    QList<QWidget*> found;
    auto add = [&found](QWidget* w) {
        if (w != nullptr && !found.contains(w))
            found.push_back(w);
    };
    auto same = [&name, exact](const QString& caption) {
        if (caption == name)
            return true;
        if (exact)
            return false;
        return caption + ':' == name || name + ':' == caption;
    };
    if (isIdentifier(name)) {
        if (!exact)
            return found;
        const QString id = name.mid(1);
        for (QWidget* w : controls)
            if (w->objectName() == id)
                add(w);
        return found;
    }
    for (QWidget* w : controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty() && same(withoutAccelerators(button->text())))
                add(w);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy() != nullptr && same(withoutAccelerators(label->text())))
                add(label->buddy());
        }
    }
    return found;
}

QString describe(const QList<QWidget*>& controls) {
    QStringList ids;
    for (const QWidget* w : controls)
        ids << (w->objectName().isEmpty() ? QStringLiteral("(no identifier)")
                                          : '#' + w->objectName());
    return ids.join(QStringLiteral(", "));
}

} // namespace

QString withoutAccelerators(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

FoundControl findControl(QWidget* root, QTabWidget* tabs, const QString& name) {
    const QSet<const QWidget*> pages = tabPages(tabs);
    QList<QList<QWidget*>> scopes{visibleControls(root, pages)};
    if (QWidget* page = tabs == nullptr ? nullptr : tabs->currentWidget())
        scopes.push_back(visibleControls(page, {}));

    for (bool exact : {true, false}) {
        for (const QList<QWidget*>& scope : scopes) {
            const QList<QWidget*> found = matches(scope, name, exact);
            if (found.size() == 1)
                return {found.front(), {}};
            if (found.size() > 1) {
                return {nullptr, QStringLiteral("\"%1\" names %2 controls (%3); name one by its "
                                                "identifier")
                                     .arg(name)
                                     .arg(found.size())
                                     .arg(describe(found))};
            }
        }
    }
    const QString where = tabs == nullptr || tabs->currentIndex() < 0
                              ? QStringLiteral("on the main dialog")
                              : QStringLiteral("on the main dialog or the page \"%1\"")
                                    .arg(withoutAccelerators(tabs->tabText(tabs->currentIndex())));
    return {nullptr, QStringLiteral("no control \"%1\" %2").arg(name, where)};
}

} // namespace korvane::script
