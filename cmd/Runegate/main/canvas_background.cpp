/*
 * Fills the background buffer from the embedded picture. Red and blue change places because the
 * decoder delivers red first while a 32-bit Windows bitmap stores blue first, and alpha is forced
 * to opaque.
 */
#include <algorithm>

#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/canvas_picture.h"
#include "cmd/Runegate/res/resource_ids.h"
#include "cmd/Runegate/win32/resource_data.h"

namespace runegate {

void loadBackground() {
    auto picture = decodePicture(resourceData(RUNEGATE_BACKGROUND), canvasWidth, canvasHeight);
    background.assign(canvasBytes, 0);  // a picture that doesn't decode leaves black
    if (!picture) return;
    for (std::size_t i = 0; i < canvasBytes; i += 4) {
        background[i] = (*picture)[i + 2];
        background[i + 1] = (*picture)[i + 1];
        background[i + 2] = (*picture)[i];
        background[i + 3] = 255;
    }
}

}  // namespace runegate
