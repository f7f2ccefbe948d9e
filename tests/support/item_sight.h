#pragma once
// Whether a person looking at a Qt Quick window sees an item: it is visible, its opacity and
// every ancestor's is above zero, part of it lies inside the window and inside every
// clipping ancestor, and nothing that the scene graph draws after it paints over the centre
// of that part. "Paints" means an item with content of its own over its box (a filled
// rectangle, a text with characters, an image, a canvas; a rectangle without fill only on
// its border ring); plain containers cover nothing. Draw order is Qt Quick's: an item's
// children with a negative z, then the item, then its other children, siblings ordered by z
// and then by declaration.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace vantrel::test {

// Empty when `item` is seen; otherwise why not: "invisible", "transparent", "out of view"
// (outside the window or a clipping parent), "covered by Rectangle 'sheetScrim'".
QString whyItemIsHidden(const QQuickWindow &window, QQuickItem *item);

}  // namespace vantrel::test
