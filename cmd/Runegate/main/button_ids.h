#pragma once
// The six buttons of the window, by index: shared by drawing, input and the actions.

namespace runegate {

enum ButtonId : int {
    btnClose = 0,
    btnMinimize = 1,
    btnWebsite = 2,
    btnRegister = 3,
    btnFullCheck = 4,
    btnPlay = 5,
    buttonCount = 6,
};

}  // namespace runegate
