#include "tests/support/item_sight.h"

#include <QColor>
#include <QJSValue>

#include <algorithm>

namespace vantrel::test {

using namespace Qt::StringLiterals;

namespace {

// Children in the order they are drawn: by z, declaration order among equals.
QList<QQuickItem *> inDrawOrder(const QQuickItem *item) {
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

bool transparentColour(const QVariant &colour) {
    return colour.value<QColor>().alpha() == 0;
}

// Whether the item draws something of its own (its children aside) at `point`: its whole
// box counts, except for a rectangle without fill, which draws only its border ring.
bool paintsItselfAt(const QQuickItem *item, QPointF point) {
    if (!(item->flags() & QQuickItem::ItemHasContents)) return false;
    const QPointF local = item->mapFromScene(point);
    if (!item->contains(local)) return false;
    if (item->inherits("QQuickText")) return !item->property("text").toString().isEmpty();
    if (!item->inherits("QQuickRectangle")) return true;
    const auto gradient = item->property("gradient").value<QJSValue>();
    if (!transparentColour(item->property("color")) || !(gradient.isUndefined() || gradient.isNull())) return true;
    const auto *border = item->property("border").value<QObject *>();
    if (!border || transparentColour(border->property("color"))) return false;
    const qreal ring = border->property("width").toReal();
    const QRectF inner = item->boundingRect().adjusted(ring, ring, -ring, -ring);
    return ring > 0 && !inner.contains(local);
}

bool containsScenePoint(const QQuickItem *item, QPointF point) {
    return item->contains(item->mapFromScene(point));
}

QString describe(const QQuickItem *item) {
    QString type = QString::fromLatin1(item->metaObject()->className());
    type = type.section(u"_QML"_s, 0, 0).remove(u"QQuick"_s);
    return item->objectName().isEmpty() ? type : type + u" '"_s + item->objectName() + u"'"_s;
}

// Walks the tree in draw order; after `target` and its subtree are drawn, the first item
// that paints over `point` covers it.
struct CoverSearch {
    const QQuickItem *target;
    QPointF point;
    bool targetDrawn = false;

    const QQuickItem *coverIn(const QQuickItem *item) {
        if (item == target) {
            targetDrawn = true;
            return nullptr;
        }
        if (!item->isVisible() || item->opacity() <= 0) return nullptr;
        if (item->clip() && !containsScenePoint(item, point)) return nullptr;
        const QList<QQuickItem *> children = inDrawOrder(item);
        auto child = children.cbegin();
        for (; child != children.cend() && (*child)->z() < 0; ++child) {
            if (const QQuickItem *cover = coverIn(*child)) return cover;
        }
        if (targetDrawn && paintsItselfAt(item, point)) return item;
        for (; child != children.cend(); ++child) {
            if (const QQuickItem *cover = coverIn(*child)) return cover;
        }
        return nullptr;
    }
};

// The part of the item inside the window and every clipping ancestor, in scene coordinates;
// an item of no width or height still has the point where it stands.
bool visiblePart(const QQuickWindow &window, const QQuickItem *item, QRectF &part) {
    part = item->mapRectToScene(item->boundingRect());
    const auto narrow = [&part](const QRectF &bounds) {
        const qreal left = std::max(part.left(), bounds.left()), right = std::min(part.right(), bounds.right());
        const qreal top = std::max(part.top(), bounds.top()), bottom = std::min(part.bottom(), bounds.bottom());
        part = QRectF(QPointF(left, top), QPointF(right, bottom));
        return left <= right && top <= bottom;
    };
    if (!narrow(QRectF(QPointF(0, 0), window.size()))) return false;
    for (const QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip() && !narrow(ancestor->mapRectToScene(ancestor->boundingRect()))) return false;
    }
    return true;
}

}  // namespace

QString whyItemIsHidden(const QQuickWindow &window, QQuickItem *item) {
    if (!item->isVisible()) return u"invisible"_s;
    for (const QQuickItem *level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0) return u"transparent"_s;
    }
    QRectF part;
    if (!visiblePart(window, item, part)) return u"out of view"_s;
    CoverSearch search{item, part.center()};
    if (const QQuickItem *cover = search.coverIn(window.contentItem())) return u"covered by "_s + describe(cover);
    return {};
}

}  // namespace vantrel::test
