/*
 * Draws a filled circle ten pixels across; brush and pen share one colour, so no outline stands
 * out.
 */
#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/draw.h"
#include "cmd/Runegate/win32/gdi_object.h"

namespace runegate {

void dot(int centreX, int centreY, Colour colour) {
    GdiObject<HBRUSH> brush(CreateSolidBrush(col(colour)));
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, col(colour)));
    // Declared after the brush and pen, so these end first: a GDI object should not be deleted
    // while selected.
    SelectedObject brushSelected(memDC, brush.get());
    SelectedObject penSelected(memDC, pen.get());
    Ellipse(memDC, centreX - 5, centreY - 5, centreX + 5, centreY + 5);
}

}  // namespace runegate
